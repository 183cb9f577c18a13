// The batch exports: a connection of the caller's own for scripted copies
// and programs, and the one-call forms that connect, work and disconnect.
// They never show anything to the operator.
#include <set>

#include "ftbrowser/batch/copy_record.h"
#include "ftbrowser/connection/connect.h"
#include "ftbrowser/connection/connection_table.h"
#include "ftbrowser/exports/export_support.h"
#include "ftbrowser/zelfiles.h"
#include "platform/system/environment_text.h"
#include "transport/export_guard.h"

using zel::transport::guarded;
using zel::transport::guardedVoid;
using namespace zel::ftbrowser;

namespace {

CConnection* batchConnect(const char* address, int32_t* error) {
  if (error != nullptr) *error = -1;
  if (address == nullptr) return nullptr;
  ConnectRequest request;
  request.address = address;
  request.noPermissionPrompt = true;
  return connect(request, error);
}

// Copies one file with the local path's environment references expanded.
int32_t batchCopy(const void* handle, bool toRemote, const char* localPath,
                  const char* remotePath) {
  ConnectionRef connection(CConnection::acquire(handle));
  if (!connection || localPath == nullptr || remotePath == nullptr) return -1;
  const std::optional<std::string> local =
      zel::system::expandEnvironment(localPath, kLocalPathLimit);
  if (!local) return kPathTooLongStatus;
  return copyOne(*connection, toRemote, *local, remotePath);
}

// Ends a one-call export's own connection and waits for its session to end.
void finish(CConnection* connection, bool waitForEnd) {
  const std::string address = connection->address();
  endCallersUse(connection, false);
  if (waitForEnd) waitForSessionEnd(address);
}

}  // namespace

extern "C" {

ZELFILES_API ZelFilesConnection* BatchConnect(const char* address, int32_t* error) {
  return guarded<ZelFilesConnection*>(
      nullptr, [&] { return reinterpret_cast<ZelFilesConnection*>(batchConnect(address, error)); });
}

ZELFILES_API void BatchDisconnect(ZelFilesConnection* connection) {
  guardedVoid([&] { endCallersUse(connection, false); });
}

ZELFILES_API int32_t BatchExecute(ZelFilesConnection* handle, const char* commandLine, int32_t wait,
                                  int32_t* exitCode) {
  return guarded<int32_t>(-1, [&]() -> int32_t {
    ConnectionRef connection(CConnection::acquire(handle));
    if (!connection || commandLine == nullptr) return -1;
    return executeAndWait(*connection, commandLine, wait != 0, exitCode);
  });
}

ZELFILES_API int32_t BatchSendFile(ZelFilesConnection* handle, const char* localPath,
                                   const char* remotePath) {
  return guarded<int32_t>(-1, [&] { return batchCopy(handle, true, localPath, remotePath); });
}

ZELFILES_API int32_t BatchGetFile(ZelFilesConnection* handle, const char* localPath,
                                  const char* remotePath) {
  return guarded<int32_t>(-1, [&] { return batchCopy(handle, false, localPath, remotePath); });
}

ZELFILES_API int32_t CopyFileList(const char* address, const ZelCopyRecord* list,
                                  int32_t toRemote) {
  return guarded<int32_t>(-1, [&]() -> int32_t {
    int32_t error = -1;
    CConnection* connection = batchConnect(address, &error);
    if (connection == nullptr) return error;
    const char separator = separatorOf(connection->ostype());
    int32_t firstFailure = 0;
    // A list that runs back into itself ends where it would repeat.
    std::set<const ZelCopyRecord*> seen;
    for (const ZelCopyRecord* record = list; record != nullptr && seen.insert(record).second;
         record = record->next) {
      const CopyPathsResult paths = copyPaths(*record, toRemote != 0, separator);
      int32_t status = kPathTooLongStatus;
      if (!paths.paths) {
        logFiles(*connection, ZEL_MESSAGE_ERROR, text_number::kPathTooLong, paths.refused.c_str());
      } else {
        status = copyOne(*connection, toRemote != 0,
                         toRemote ? paths.paths->source : paths.paths->destination,
                         toRemote ? paths.paths->destination : paths.paths->source);
        if (status != 0) {
          logFiles(*connection, ZEL_MESSAGE_ERROR, text_number::kCopyFailed,
                   paths.paths->source.c_str(), paths.paths->destination.c_str(),
                   engineErrorText(status).c_str());
        }
      }
      if (firstFailure == 0) firstFailure = status;
    }
    finish(connection, true);
    return firstFailure;
  });
}

ZELFILES_API int32_t CreateFolder(const char* address, const char* remotePath) {
  return guarded<int32_t>(-1, [&]() -> int32_t {
    if (remotePath == nullptr) return -1;
    int32_t error = -1;
    CConnection* connection = batchConnect(address, &error);
    if (connection == nullptr) return error;
    const int32_t result = FTCreateNewFolder(connection->session(), remotePath);
    noteEngineResult(*connection, result);
    finish(connection, true);
    return result;
  });
}

ZELFILES_API int32_t RemoteExecForAddress(const char* commandLine, const char* address,
                                          int32_t wait, int32_t* exitCode) {
  return guarded<int32_t>(-1, [&]() -> int32_t {
    if (commandLine == nullptr) return -1;
    int32_t error = -1;
    CConnection* connection = batchConnect(address, &error);
    if (connection == nullptr) return error;
    const int32_t result = executeAndWait(*connection, commandLine, wait != 0, exitCode);
    finish(connection, wait != 0);
    return result;
  });
}

}  // extern "C"
