#include "transport/netware_client.h"

#include <utility>

#include "transport/companion_files.h"

namespace zel::transport {

namespace {

template <typename Function>
bool bind(const modules::Library& library, const char* name, Function& slot) {
  slot = library.function<std::remove_pointer_t<Function>>(name);
  return slot != nullptr;
}

}  // namespace

NetWareClient::~NetWareClient() {
  directoryLibrary_.unload();
  callsLibrary_.unload();
}

std::unique_ptr<NetWareClient> NetWareClient::load(const std::filesystem::path& directory) {
  std::unique_ptr<NetWareClient> client(new NetWareClient());
  client->callsLibrary_ = modules::Library::load(directory, NW_CALLS_LIBRARY);
  if (!client->callsLibrary_) return nullptr;
  client->directoryLibrary_ = modules::Library::load(directory, NW_DIRECTORY_LIBRARY);
  if (!client->directoryLibrary_) return nullptr;
  const modules::Library& c = client->callsLibrary_;
  const modules::Library& d = client->directoryLibrary_;
  NetWareCalls& f = client->calls_;
  const bool complete =
      bind(c, "NWCallsInit", f.callsInit) &&
      bind(c, "NWGetConnectionHandle", f.getConnectionHandle) &&
      bind(c, "NWCheckConsolePrivileges", f.checkConsolePrivileges) &&
      bind(c, "NWAttachToFileServer", f.attachToFileServer) &&
      bind(c, "NWGetObjectName", f.getObjectName) &&
      bind(c, "NWGetConnectionNumber", f.getConnectionNumber) &&
      bind(c, "NWGetConnectionInformation", f.getConnectionInformation) &&
      bind(c, "NWReadPropertyValue", f.readPropertyValue) &&
      bind(c, "NWIsObjectInSet", f.isObjectInSet) &&
      bind(c, "NWDetachFromFileServer", f.detachFromFileServer) &&
      bind(c, "NWGetFileServerName", f.getFileServerName) &&
      bind(c, "NWVerifyObjectPassword", f.verifyObjectPassword) &&
      bind(d, "NWDSCreateContext", f.createContext) && bind(d, "NWIsDSServer", f.isDSServer) &&
      bind(d, "NWDSWhoAmI", f.whoAmI) && bind(d, "NWDSSetContext", f.setContext) &&
      bind(d, "NWIsDSAuthenticated", f.isDSAuthenticated) &&
      bind(d, "NWGetNearestDirectoryService", f.getNearestDirectoryService) &&
      bind(d, "NWGetPreferredConnName", f.getPreferredConnName) &&
      bind(d, "NWDSAuthenticate", f.authenticate) &&
      bind(d, "NWFreeConnectionSlot", f.freeConnectionSlot) &&
      bind(d, "NWDSFreeContext", f.freeContext) && bind(d, "NWDSMapIDToName", f.mapIdToName) &&
      bind(d, "NWDSAllocBuf", f.allocBuf) && bind(d, "NWDSInitBuf", f.initBuf) &&
      bind(d, "NWDSPutAttrName", f.putAttrName) && bind(d, "NWDSRead", f.read) &&
      bind(d, "NWDSGetAttrCount", f.getAttrCount) && bind(d, "NWDSGetAttrName", f.getAttrName) &&
      bind(d, "NWDSComputeAttrValSize", f.computeAttrValSize) &&
      bind(d, "NWDSGetAttrVal", f.getAttrVal) && bind(d, "NWDSReadObjectInfo", f.readObjectInfo) &&
      bind(d, "NWDSFreeBuf", f.freeBuf) &&
      bind(d, "NWDSVerifyObjectPassword", f.verifyDSObjectPassword);
  if (!complete) return nullptr;
  f.callsInit();
  return client;
}

NetWareClient* NetWareClient::process() {
  static const std::unique_ptr<NetWareClient> client = load(companionDirectory());
  return client.get();
}

}  // namespace zel::transport
