// What the exports share: ending a caller's use of a connection, running a
// program with its status polls, one copy, and the session messages.
#pragma once

#include <cstdint>
#include <string>

#include <mutex>
#include <shared_mutex>

#include "ftbrowser/connection/connection.h"
#include "ftbrowser/texts/files_texts.h"
#include "ftengine/zelcopy.h"

namespace zel::ftbrowser {

// Gives back the caller's reference of `handle` (a connection the caller
// was handed) and, when no one else holds the connection, drops it: at once
// or through the monitor thread. False when the handle names no connection.
bool endCallersUse(const void* handle, bool throughMonitor);

// FTRemoteExecute (start parameter 0); with `wait`, polls the status every
// 750 ms until the program has ended and stores its exit code. The engine's
// result: of the start, or of the poll that failed.
int32_t executeAndWait(CConnection& connection, const char* commandLine, bool wait,
                       int32_t* exitCode);

// One copy to (toRemote) or from the agent, waited for; its status, or -1
// when no copy handle was returned.
int32_t copyOne(CConnection& connection, bool toRemote, const std::string& localPath,
                const std::string& remotePath);

// Logs a text of the library's table in the connection's session messages.
template <typename... Inserts>
void logFiles(CConnection& connection, uint32_t flags, uint32_t number, Inserts... inserts) {
  std::shared_lock<std::shared_mutex> hold(connection.channelLock());
  if (connection.channel() == nullptr) return;
  LogClientMessageEx(filesTextTable(), connection.channel(), flags, number, inserts...);
}

}  // namespace zel::ftbrowser
