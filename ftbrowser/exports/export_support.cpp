#include "ftbrowser/exports/export_support.h"

#include "ftbrowser/connection/connect.h"
#include "ftbrowser/connection/connection_table.h"

namespace zel::ftbrowser {

namespace {

constexpr uint32_t kStatusPollMs = 750;
constexpr uint32_t kWaitWithoutLimit = 0xFFFFFFFFu;

}  // namespace

bool endCallersUse(const void* handle, bool throughMonitor) {
  ConnectionRef connection(CConnection::acquire(handle));
  if (!connection) return false;
  connection->release();  // the caller's
  // Left: this scope's reference and the table's, when nobody else uses it.
  if (connection->references() <= 2) {
    ConnectionTable& table = ConnectionTable::instance();
    if (throughMonitor) {
      table.requestDrop(connection->id());
    } else {
      table.drop(connection->id());
    }
  }
  return true;
}

int32_t executeAndWait(CConnection& connection, const char* commandLine, bool wait,
                       int32_t* exitCode) {
  FT_EXEC_STATUS status{};
  int32_t result = FTRemoteExecute(connection.session(), commandLine, 0, &status);
  noteEngineResult(connection, result);
  if (result != 0 || !wait) return result;
  while (status.running != 0) {
    // The connection's end (a lost link) ends the wait at once.
    connection.waitWhileOpen(kStatusPollMs);
    result = FTQueryRemoteExecuteStatus(connection.session(), status.runId, &status);
    noteEngineResult(connection, result);
    if (result != 0) return result;
  }
  if (exitCode != nullptr) *exitCode = static_cast<int32_t>(status.exitCode);
  return 0;
}

int32_t copyOne(CConnection& connection, bool toRemote, const std::string& localPath,
                const std::string& remotePath) {
  FT_TRANSFER* transfer =
      toRemote ? FTSendFile(connection.session(), 0, localPath.c_str(), remotePath.c_str(), nullptr)
               : FTGetFile(connection.session(), 0, remotePath.c_str(), localPath.c_str(), nullptr);
  if (transfer == nullptr) return -1;
  FTWaitForCompletion(transfer, kWaitWithoutLimit);
  const int32_t status = FTQueryCopyStatus(transfer);
  FTCloseCopyHandle(transfer);
  noteEngineResult(connection, status);
  return status;
}

}  // namespace zel::ftbrowser
