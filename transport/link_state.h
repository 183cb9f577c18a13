// The state zellink keeps per process: the link to the proxy, the client
// list and the two machine-wide events that tell other tools when a session
// connects and when the last channel of a session closes. Opening and
// closing handles, and the global requests, are done here.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/kernel/handle.h"
#include "shared/records.h"
#include "transport/client_list.h"
#include "transport/proxy_link.h"

namespace zel::transport {

class LinkState {
 public:
  // The process's one instance, created at the first call and never
  // destroyed: a thread of a tool that is still inside a call when the
  // process exits (one its tool stopped waiting for) finds it intact. At exit
  // closeAtExit() runs in its place (after the static destructors of the
  // tools, so that they may still close their handles).
  static LinkState& instance();

  LinkState();
  ~LinkState() = default;
  LinkState(const LinkState&) = delete;
  LinkState& operator=(const LinkState&) = delete;

  // Opens the first item of `addressList` that parses and opens; `error`
  // receives 0 or the code of the last failure.
  SessionChannel* open(const char* addressList, int32_t channelArgument, kernel::Handle abort,
                       int32_t& error);
  void close(SessionChannel* handle);

  ClientList& clients() { return clients_; }
  SessionChannel* find(const void* value) const { return clients_.find(value); }
  // The handle `value` names when it is open and not closing, else null.
  SessionChannel* findUsable(const void* value) const {
    SessionChannel* handle = clients_.find(value);
    return handle != nullptr && handle->usable() ? handle : nullptr;
  }

  // Closes every handle still open, as a tool's close would, gives the
  // calls of other threads up to `callWaitMs` to return (the close ends
  // their waits), and lets go of the proxy; no proxy is started afterwards,
  // so a call made later fails.
  void closeAtExit(uint32_t callWaitMs);

  // Makes sure a proxy runs (starting it when needed).
  bool ensureProxy();
  ProxyLink& proxy() { return proxy_; }

  kernel::Handle connectedEvent() const { return connectedEvent_; }

  // Has the proxy close `handle`'s channel and open it again for the same
  // address (the session is created afresh when it was the only channel),
  // then moves the handle to the new session area. False, with the handle
  // left on its old binding, when the open does not succeed.
  bool reopen(SessionChannel& handle);

  // The key text the core service last issued to this process (empty: none).
  std::string sessionKey() const;
  void setSessionKey(std::string key);

 private:
  // The open of one parsed address; 0 or an error code.
  int32_t openOne(const shared::ClientAddress& address, int32_t channel, bool noPrompt,
                  kernel::Handle abort, SessionChannel*& opened);
  // The proxy this process used has gone: drop every handle without asking it.
  void dropAllHandles();

  // Sends the open request for this process; `section` receives the
  // proxy's handle of the session section.
  GlobalReply sendOpen(const shared::ClientAddress& address, int32_t channel,
                       GlobalTimeouts timeouts, kernel::Handle abort, uint32_t& section);
  // Sends the close request for a channel of the session at `address`.
  void sendClose(const shared::ClientAddress& address, int32_t channel);

  std::atomic<bool> exited_{false};  // closeAtExit() has run
  kernel::Handle connectedEvent_ = kernel::kNullHandle;
  kernel::Handle disconnectedEvent_ = kernel::kNullHandle;
  ProxyLink proxy_;
  ClientList clients_;
  mutable std::mutex keyLock_;
  std::string sessionKey_;
};

}  // namespace zel::transport
