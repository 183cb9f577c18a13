#include "transport/link_state.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/kernel/event.h"
#include "platform/kernel/process.h"
#include "shared/codes.h"
#include "shared/object_names.h"
#include "shared/request_codes.h"
#include "shared/transport_errors.h"
#include "transport/call_guard.h"
#include "transport/certificate_security.h"
#include "transport/netware_client.h"

namespace zel::transport {

namespace error = shared::transport_error;

namespace {

// How long exit waits for calls of other threads that closing every handle
// ended: as long as a tool waits for its own threads when it stops.
constexpr uint32_t kExitCallWaitMs = 5000;

int32_t openStatusToError(int32_t status) {
  switch (status) {
    case shared::global_status::kOk:
      return error::kSuccess;
    case 1:
    case shared::global_status::kChannelHeld:
      return error::kChannelHeld;
    case shared::global_status::kNotFound:
      return error::kNoAgent;
    case shared::global_status::kLocalMachine:
      return error::kLocalMachine;
    case shared::global_status::kSessionLimit:
      return error::kSessionLimit;
    default:
      return error::kFailed;
  }
}

// Whether any channel of the session other than `handle`'s is open, in any process.
bool otherChannelsOpen(const SessionChannel& handle) {
  const shared::SessionArea* area = handle.area();
  if (area == nullptr) return false;
  for (int channel = 0; channel < shared::kChannelCount; ++channel) {
    if (channel != handle.channel() && area->receiveSemaphore[channel] != 0) return true;
  }
  return false;
}

}  // namespace

LinkState& LinkState::instance() {
  static LinkState* const state = [] {
    auto* created = new LinkState;
    // Registered after everything the state made at its creation, so it runs
    // before their static destructors.
    std::atexit([] { LinkState::instance().closeAtExit(kExitCallWaitMs); });
    return created;
  }();
  return *state;
}

LinkState::LinkState() {
  // Attach: the NetWare client libraries, when this machine has them, and
  // the certificate security state; both outlive the exit step below.
  NetWareClient::process();
  CertificateSecurity::instance();
  connectedEvent_ =
      kernel::create_event(kernel::EventReset::kManual, false, shared::kConnectedEventName);
  disconnectedEvent_ =
      kernel::create_event(kernel::EventReset::kManual, false, shared::kDisconnectedEventName);
}

void LinkState::closeAtExit(uint32_t callWaitMs) {
  exited_ = true;
  for (SessionChannel* handle : clients_.newestFirst())
    close(handle);
  (void)waitForOtherCalls(callWaitMs);
  // One opened by a call that had already found the proxy.
  for (SessionChannel* handle : clients_.newestFirst())
    close(handle);
  proxy_.release();
  // The two events stay open: a call that outlived the wait may pulse them.
}

bool LinkState::ensureProxy() {
  if (exited_) return false;
  return proxy_.ensure([this] { dropAllHandles(); });
}

void LinkState::dropAllHandles() {
  // Newest first, each released once no call uses it any more.
  for (std::unique_ptr<SessionChannel>& handle : clients_.removeAll()) {
    handle->endCallsForClose();
    retireAfterCalls(std::shared_ptr<SessionChannel>(std::move(handle)));
  }
}

SessionChannel* LinkState::open(const char* addressList, int32_t channelArgument,
                                kernel::Handle abort, int32_t& error) {
  if (addressList == nullptr) {
    error = error::kBadAddress;
    return nullptr;
  }
  const shared::ChannelRequest channel = shared::decodeChannelArgument(channelArgument);
  std::string_view list(addressList, ::strnlen(addressList, shared::kAddressListLimit));
  error = error::kBadAddress;
  for (const std::string& item : shared::splitAddressList(list)) {
    const shared::ClientAddress address = shared::parseClientAddress(item);
    if (!address.isValid()) {
      error = error::kBadAddress;
      continue;
    }
    SessionChannel* opened = nullptr;
    error = openOne(address, channel.channel, channel.noPermissionPrompt, abort, opened);
    if (opened != nullptr) return opened;
  }
  return nullptr;
}

int32_t LinkState::openOne(const shared::ClientAddress& address, int32_t channel, bool noPrompt,
                           kernel::Handle abort, SessionChannel*& opened) {
  if (!ensureProxy()) return error::kFailed;
  uint32_t section = 0;
  GlobalReply reply = sendOpen(address, channel, kOpenTimeouts, abort, section);
  // A proxy that ended while the open was on its way (one idle for its
  // exit time ends just as a tool comes to it) is replaced once.
  if (!reply.answered && !proxy_.running()) {
    if (!ensureProxy()) return error::kFailed;
    reply = sendOpen(address, channel, kOpenTimeouts, abort, section);
  }
  if (!reply.answered) return error::kFailed;
  const int32_t code = openStatusToError(reply.status);
  if (code != error::kSuccess) return code;
  auto handle = std::make_unique<SessionChannel>(address, channel, noPrompt);
  if (!handle->bind(proxy_.processId(), section)) {
    // The proxy holds the channel for us now: give it back.
    sendClose(address, channel);
    return error::kFailed;
  }
  opened = clients_.add(std::move(handle));
  return error::kSuccess;
}

void LinkState::close(SessionChannel* handle) {
  std::unique_ptr<SessionChannel> owned = clients_.remove(handle);
  if (!owned) return;
  // A wait of another thread's call on the handle ends, freeing the address
  // mutex for the end-session request.
  owned->cancel();
  owned->markClosing();
  if (!otherChannelsOpen(*owned)) {
    if (!owned->terminated()) owned->endSession();
    proxy_.clearStarted();
    if (disconnectedEvent_ != kernel::kNullHandle) kernel::pulse_event(disconnectedEvent_);
  }
  const shared::ClientAddress address = owned->address();
  const int32_t channel = owned->channel();
  // Calls still on the handle end; its objects and view are released once
  // the last of them has returned (at the latest when this call returns).
  owned->endCallsForClose();
  retireAfterCalls(std::shared_ptr<SessionChannel>(std::move(owned)));
  sendClose(address, channel);
}

GlobalReply LinkState::sendOpen(const shared::ClientAddress& address, int32_t channel,
                                GlobalTimeouts timeouts, kernel::Handle abort, uint32_t& section) {
  const uint32_t pid = kernel::current_process_id();
  return proxy_.request(
      shared::global_request::kOpen,
      [&](shared::GlobalArea& area) {
        area.data.open.processId = pid;
        area.data.open.channel = channel;
        area.data.open.address = address;
      },
      [&](const shared::GlobalArea& area) { section = area.data.openReply.sessionSection; },
      timeouts, abort);
}

void LinkState::sendClose(const shared::ClientAddress& address, int32_t channel) {
  proxy_.request(
      shared::global_request::kClose,
      [&](shared::GlobalArea& area) {
        area.data.close.channel = channel;
        area.data.close.address = address;
      },
      nullptr, kGlobalTimeouts);
}

bool LinkState::reopen(SessionChannel& handle) {
  const shared::ClientAddress address = handle.address();
  const int32_t channel = handle.channel();
  // A close the proxy does not confirm is passed over: the open still goes.
  sendClose(address, channel);
  uint32_t section = 0;
  const GlobalReply reply =
      sendOpen(address, channel, kReopenTimeouts, kernel::kNullHandle, section);
  if (!reply.answered || reply.status != shared::global_status::kOk) return false;
  if (!handle.rebind(proxy_.processId(), section)) {
    sendClose(address, channel);
    return false;
  }
  return true;
}

std::string LinkState::sessionKey() const {
  std::lock_guard lock(keyLock_);
  return sessionKey_;
}

void LinkState::setSessionKey(std::string key) {
  std::lock_guard lock(keyLock_);
  sessionKey_ = std::move(key);
}

}  // namespace zel::transport
