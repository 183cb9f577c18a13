// This process's link to the proxy: finding or starting the proxy program,
// the mapped global area with this process's duplicates of its events and
// mutex, and the global requests (open, close, enumerate, information).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/kernel/handle.h"
#include "shared/global_area.h"
#include "transport/proxy_waits.h"

namespace zel::transport {

// Waits of a global request: for the global mutex, then for the reply.
using GlobalTimeouts = RequestTimeouts;
inline constexpr GlobalTimeouts kOpenTimeouts{40000, 30000};
inline constexpr GlobalTimeouts kGlobalTimeouts{10000, 10000};
// An open that re-creates a session during a reset or after the core service.
inline constexpr GlobalTimeouts kReopenTimeouts{20000, 30000};

using GlobalReply = ProxyReply;

class ProxyLink {
 public:
  ProxyLink() = default;
  ~ProxyLink();
  ProxyLink(const ProxyLink&) = delete;
  ProxyLink& operator=(const ProxyLink&) = delete;

  // Makes sure a live proxy is known, finding or starting it when this
  // process has none or the one it had has exited. `proxyLost` is called when
  // a proxy this process used is found dead, before a new one is started, so
  // that everything bound to it is dropped. False when no proxy is available
  // (the reason was reported to the operator).
  bool ensure(const std::function<void()>& proxyLost);

  // Makes the next ensure() look for the proxy afresh (after the last channel
  // of a session closed, the proxy may exit when idle). Requests still go to
  // the proxy known until then.
  void clearStarted() { started_ = false; }

  // Whether the proxy known now is running.
  bool running() const;

  // Runs one global request: writes the code and, through `write`, the
  // arguments; reads the reply through `read` while the global mutex is
  // still held. `abort` (when not null) ends the wait for the area.
  GlobalReply request(int32_t code, const std::function<void(shared::GlobalArea&)>& write,
                      const std::function<void(const shared::GlobalArea&)>& read,
                      GlobalTimeouts timeouts, kernel::Handle abort = kernel::kNullHandle);

  uint32_t processId() const;

  // Lets go of the binding; a request still running on it keeps it.
  void release();

 private:
  // One pass of the find-or-start loop under the launch mutex.
  bool findOrStart(const std::function<void()>& proxyLost);
  enum class Attach {
    kBound,     // the area is mapped and its proxy's objects duplicated
    kAbsent,    // no global area exists
    kNotReady,  // an area exists but its proxy has not finished setting it up
    kExited,    // the area's proxy has exited
  };
  // Maps an existing global area and binds to its proxy.
  Attach attach();

  // The mapped global area with this process's duplicates of its proxy's
  // objects, released in reverse order when the last holder lets go. Each
  // request holds the binding it started on, so a release by another thread
  // (the proxy is looked for afresh) never unmaps the area under it.
  struct Binding {
    Binding() = default;
    ~Binding();
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    kernel::Handle section = kernel::kNullHandle;
    shared::GlobalArea* area = nullptr;
    kernel::Handle process = kernel::kNullHandle;
    uint32_t processId = 0;
    kernel::Handle requestEvent = kernel::kNullHandle;
    kernel::Handle replyEvent = kernel::kNullHandle;
    kernel::Handle mutex = kernel::kNullHandle;
  };
  std::shared_ptr<Binding> binding() const;

  std::mutex ensureLock_;  // one find-or-start at a time
  std::atomic<bool> started_{false};
  mutable std::mutex bindingLock_;
  std::shared_ptr<Binding> binding_;  // guarded by bindingLock_
};

}  // namespace zel::transport
