// Making a connection to an agent, and waiting for a session to end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftbrowser/connection/connection.h"

namespace zel::ftbrowser {

struct ConnectRequest {
  void* owner = nullptr;  // the window that owns the transport's dialogs
  std::string address;
  // Made on the library's own request (an export), not joined to the
  // session of another tool.
  bool standalone = true;
  // Failures are told to the operator (as pop-up session messages).
  bool messages = false;
  int32_t channelType = ZEL_CHANNEL_FILE_TRANSFER;
  bool noPermissionPrompt = false;
};

// A connection with one reference for the caller, or null with the failure
// in *error (-1 when nothing was reported; the transport's connect code; or
// the engine's code when its session could not be opened). A listed, open
// connection of the same channel type to the same address is shared rather
// than opened twice.
CConnection* connect(const ConnectRequest& request, int32_t* error);

// The sessions the transport lists (empty when it lists none).
std::vector<ZelClientListRecord> listedSessions();

// Whether the transport lists a session to `address` that another tool
// uses and that has no file-transfer channel: the sessions that the
// interactive browser joins.
bool sessionOpenForOthers(const std::string& address);

// After a connection of its own has been dropped: waits while the
// transport lists the session as used by others, until the transport's
// disconnect event fires, at most a few seconds.
void waitForSessionEnd(const std::string& address);

// Counts an engine failure that suggests a dead link; the third drops the
// connection through the monitor thread.
void noteEngineResult(CConnection& connection, int32_t result);

}  // namespace zel::ftbrowser
