/*
 * Opens a connection to an agent, or shares one already listed. A new connection needs a transport
 * client handle, a connect on it, the handle attached to a fresh CConnection, and an engine
 * session opened over it. Capabilities and listed names are then read, and the connection is added
 * to the table. Each failure step reports its code through *error and closes what was opened so
 * far. The file also waits for a session to end, and counts engine failures until one drop is
 * requested.
 */
#include "ftbrowser/connection/connect.h"

#include <strings.h>

#include <array>
#include <cstring>
#include <vector>

#include "ftbrowser/connection/connection_table.h"
#include "ftbrowser/connection/transport_callback.h"
#include "ftbrowser/settings/files_settings.h"
#include "ftbrowser/texts/files_texts.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "platform/texts/message_format.h"
#include "shared/object_names.h"

namespace zel::ftbrowser {

namespace {

constexpr uint32_t kFileTransferBit = 1u << ZEL_CHANNEL_FILE_TRANSFER;
constexpr size_t kFormattedAddressSize = 81;
constexpr uint32_t kSessionEndStepMs = 1000;
constexpr int kSessionEndSteps = 5;

}  // namespace

std::vector<ZelClientListRecord> listedSessions() {
  // The first call, with no buffer, asks for the count. A nonzero result from the second call,
  // which fills the buffer, gives an empty list.
  const int32_t count = EnumConnectedClients(nullptr, 0);
  if (count <= 0) return {};
  std::vector<ZelClientListRecord> sessions(static_cast<size_t>(count));
  if (EnumConnectedClients(sessions.data(), count) != 0) return {};
  return sessions;
}

namespace {

std::string field(const char* text, size_t size) {
  return std::string(text, strnlen(text, size));
}

bool sameAddress(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Tells the operator through a pop-up session message, when the handle has
// a session to log in.
void tell(ClientHandle handle, const std::string& text) {
  if (handle == nullptr || text.empty()) return;
  LogClientMessage(handle, ZEL_MESSAGE_ERROR | ZEL_MESSAGE_POP_UP, "%s", text.c_str());
}

}  // namespace

bool sessionOpenForOthers(const std::string& address) {
  for (const ZelClientListRecord& session : listedSessions()) {
    if (!sameAddress(field(session.address, sizeof session.address), address)) continue;
    const uint32_t open = session.openChannels;
    // True only for a session with channels open, none of which is file transfer. A session with
    // file transfer alone, or with file transfer among others, is not counted.
    if (open != 0 && open != kFileTransferBit && (open & kFileTransferBit) == 0) return true;
  }
  return false;
}

CConnection* connect(const ConnectRequest& request, int32_t* error) {
  int32_t failure = -1;
  // Each report also writes *error when it is given. Starting with -1 leaves -1 for the early
  // return below.
  auto report = [&](int32_t code) {
    failure = code;
    if (error != nullptr) *error = failure;
  };
  report(-1);
  // A joining file-transfer request needs another tool's session to join. Without one it fails
  // with -1.
  if (!request.standalone && request.channelType == ZEL_CHANNEL_FILE_TRANSFER &&
      !sessionOpenForOthers(request.address)) {
    return nullptr;
  }
  // findOpen has already added the caller's reference, so the shared connection is returned as it
  // is.
  if (CConnection* shared =
          ConnectionTable::instance().findOpen(request.address, request.channelType)) {
    report(0);
    return shared;
  }

  // Holds the maker's only reference. Every failure return releases it, which frees the
  // connection. On success, detach() hands that reference to the caller.
  ConnectionRef connection(CConnection::create(request.channelType, request.standalone));
  int32_t code = -1;
  const int32_t channel =
      request.channelType | (request.noPermissionPrompt ? ZEL_NO_PERMISSION_PROMPT : 0);
  ClientHandle handle = GetClientHandleEx(request.address.c_str(), channel, 0, &code);
  if (handle == nullptr) {
    report(code);
    return nullptr;
  }
  // The handle is not attached yet, so on failure it is closed here directly.
  const int32_t connected = ConnectToClient(handle, request.owner, 1);
  if (connected != 0) {
    report(connected);
    if (request.messages) tell(handle, connectErrorText(connected));
    CloseClientHandle(handle);
    return nullptr;
  }
  connection->attachChannel(handle);

  std::array<char, kFormattedAddressSize> formatted{};
  // The transport's formatted address, cut at its first NUL, is kept beside the requested text.
  // findOpen matches on either one.
  GetClientAddrString(handle, formatted.data(), static_cast<int32_t>(formatted.size()));
  connection->setAddress(field(formatted.data(), formatted.size()), request.address);

  const FilesSettings settings = loadFilesSettings();
  FT_SESSION* session = nullptr;
  const int opened =
      FTOpenSession(connection->address().c_str(), connection.get(), settings.replyTimeoutMs(),
                    &transportCallback, static_cast<uint32_t>(kTransferBufferSize), &session);
  if (opened != 0) {
    report(opened);
    if (request.messages) {
      const uint32_t number =
          opened == FTERR_NO_AGENT_MODULE ? text_number::kNoAgentModule : text_number::kNoAgent;
      tell(handle, texts::formatMessage(filesText(number), {connection->address()}));
    }
    // The handle is attached by now, so close() stops the receive thread and closes the handle
    // before the reference is released.
    connection->countFailure();
    connection->close();
    return nullptr;
  }
  connection->setSession(session);

  // A capability failure is not fatal. The connection keeps zeroed caps and ostype kOther.
  FT_CAPS caps{};
  const int capsResult = FTGetCapabilities(session, &caps);
  if (capsResult == 0) {
    connection->setCaps(caps);
  } else if (request.messages) {
    tell(handle, engineErrorText(capsResult));
  }
  // Every matching listed session overwrites the names, so the last match wins.
  for (const ZelClientListRecord& listed : listedSessions()) {
    if (sameAddress(field(listed.address, sizeof listed.address), connection->address())) {
      connection->setNames(field(listed.machineName, sizeof listed.machineName),
                           field(listed.userName, sizeof listed.userName));
    }
  }
  // The result of add is ignored. When the connection is listed, the table takes a reference of
  // its own.
  ConnectionTable::instance().add(connection.get());
  report(0);
  return connection.detach();
}

void waitForSessionEnd(const std::string& address) {
  const kernel::Handle disconnected = kernel::open_event(shared::kDisconnectedEventName);
  if (disconnected == kernel::kNullHandle) return;
  // At most 5 steps of 1000 ms, so about 5 seconds. The loop ends early once the session is no
  // longer open for others or the disconnect event fires. Without the event the function returns
  // at once.
  for (int step = 0; step < kSessionEndSteps && sessionOpenForOthers(address); ++step) {
    if (kernel::wait_one(disconnected, kSessionEndStepMs).status == kernel::WaitStatus::kSignalled)
      break;
  }
  kernel::close_handle(disconnected);
}

void noteEngineResult(CConnection& connection, int32_t result) {
  // Only the listed codes are counted. Any other result returns without counting.
  switch (result) {
    case FTERR_UNEXPECTED:
    case FTERR_SEND:
    case -16:
    case FTERR_REFUSED:
    case FTERR_PROTOCOL:
    case FTERR_BAD_SESSION:
    case FTERR_NO_MEMORY:
    case FTERR_TIMEOUT:
      break;
    default:
      return;
  }
  // A connection the table does not list is not counted.
  if (!ConnectionTable::instance().listed(connection.id())) return;
  // countFailure increments before the test, so the third failure (3 > 2) queues a drop for the
  // monitor thread.
  if (connection.countFailure() > 2) ConnectionTable::instance().requestDrop(connection.id());
}

}  // namespace zel::ftbrowser
