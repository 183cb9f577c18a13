// The NetWare client libraries, loaded by name when zellink is attached to
// a process: both libraries and every function named below, or nothing
// (both unloaded). After a complete load the client is initialised once.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/modules/library.h"
#include "transport/netware_api.h"

namespace zel::transport {

struct NetWareCalls {
  NWCallsInitFunction callsInit = nullptr;
  NWGetConnectionHandleFunction getConnectionHandle = nullptr;
  NWCheckConsolePrivilegesFunction checkConsolePrivileges = nullptr;
  NWAttachToFileServerFunction attachToFileServer = nullptr;
  NWGetObjectNameFunction getObjectName = nullptr;
  NWGetConnectionNumberFunction getConnectionNumber = nullptr;
  NWGetConnectionInformationFunction getConnectionInformation = nullptr;
  NWReadPropertyValueFunction readPropertyValue = nullptr;
  NWIsObjectInSetFunction isObjectInSet = nullptr;
  NWDetachFromFileServerFunction detachFromFileServer = nullptr;
  NWGetFileServerNameFunction getFileServerName = nullptr;
  NWVerifyObjectPasswordFunction verifyObjectPassword = nullptr;

  NWDSCreateContextFunction createContext = nullptr;
  NWIsDSServerFunction isDSServer = nullptr;
  NWDSWhoAmIFunction whoAmI = nullptr;
  NWDSSetContextFunction setContext = nullptr;
  NWIsDSAuthenticatedFunction isDSAuthenticated = nullptr;
  NWGetNearestDirectoryServiceFunction getNearestDirectoryService = nullptr;
  NWGetPreferredConnNameFunction getPreferredConnName = nullptr;
  NWDSAuthenticateFunction authenticate = nullptr;
  NWFreeConnectionSlotFunction freeConnectionSlot = nullptr;
  NWDSFreeContextFunction freeContext = nullptr;
  NWDSMapIDToNameFunction mapIdToName = nullptr;
  NWDSAllocBufFunction allocBuf = nullptr;
  NWDSInitBufFunction initBuf = nullptr;
  NWDSPutAttrNameFunction putAttrName = nullptr;
  NWDSReadFunction read = nullptr;
  NWDSGetAttrCountFunction getAttrCount = nullptr;
  NWDSGetAttrNameFunction getAttrName = nullptr;
  NWDSComputeAttrValSizeFunction computeAttrValSize = nullptr;
  NWDSGetAttrValFunction getAttrVal = nullptr;
  NWDSReadObjectInfoFunction readObjectInfo = nullptr;
  NWDSFreeBufFunction freeBuf = nullptr;
  NWDSVerifyObjectPasswordFunction verifyDSObjectPassword = nullptr;
};

class NetWareClient {
 public:
  // Both libraries from `directory`, with every call; null when anything is
  // missing.
  static std::unique_ptr<NetWareClient> load(const std::filesystem::path& directory);

  // The process's client, loaded at attach (null: NetWare security is
  // unavailable in this process).
  static NetWareClient* process();

  const NetWareCalls& calls() const { return calls_; }

 private:
  // In order of loading; released in reverse.
  modules::Library callsLibrary_;
  modules::Library directoryLibrary_;
  NetWareCalls calls_;

 public:
  ~NetWareClient();
};

}  // namespace zel::transport
