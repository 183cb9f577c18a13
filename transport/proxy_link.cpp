#include "transport/proxy_link.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/kernel/errors.h"
#include "platform/kernel/event.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/process.h"
#include "platform/kernel/section.h"
#include "platform/kernel/wait.h"
#include "platform/process/detached_start.h"
#include "shared/object_names.h"
#include "transport/proxy_waits.h"
#include "transport/start_failure.h"

namespace zel::transport {

namespace {

constexpr uint32_t kLaunchMutexWaitMs = 30000;
constexpr uint32_t kReadyWaitMs = 2000;
constexpr uint32_t kUpWaitMs = 600;
constexpr auto kNoUpEventPause = std::chrono::milliseconds(200);
// Attempts 0..11: twelve looks at the global area in all.
constexpr int kLastAttempt = 11;
// Past the twelve looks, a proxy this search started and that still runs is
// waited for this long from its start: on a loaded machine loading the program
// can take longer than the looks last.
constexpr auto kStartedProxyLimit = std::chrono::seconds(20);

// Anchors the module lookup: the proxy is started from this library's directory.
const int kModuleAnchor = 0;

void closeIfOpen(kernel::Handle& handle) {
  if (handle != kernel::kNullHandle) kernel::close_handle(handle);
  handle = kernel::kNullHandle;
}

}  // namespace

ProxyLink::~ProxyLink() {
  release();
}

ProxyLink::Binding::~Binding() {
  closeIfOpen(mutex);
  closeIfOpen(replyEvent);
  closeIfOpen(requestEvent);
  closeIfOpen(process);
  if (area != nullptr) kernel::unmap_view(area);
  closeIfOpen(section);
}

std::shared_ptr<ProxyLink::Binding> ProxyLink::binding() const {
  std::lock_guard guard(bindingLock_);
  return binding_;
}

void ProxyLink::release() {
  std::shared_ptr<Binding> old;
  {
    std::lock_guard guard(bindingLock_);
    old = std::move(binding_);
  }
  started_ = false;
}

bool ProxyLink::running() const {
  const std::shared_ptr<Binding> bound = binding();
  return bound != nullptr && kernel::process_running(bound->process);
}

uint32_t ProxyLink::processId() const {
  const std::shared_ptr<Binding> bound = binding();
  return bound != nullptr ? bound->processId : 0;
}

bool ProxyLink::ensure(const std::function<void()>& proxyLost) {
  std::lock_guard guard(ensureLock_);
  if (started_) {
    if (running()) return true;
    release();
    proxyLost();
  }
  // A binding to a proxy that still runs stays in use by other threads'
  // requests (the close of a session's last handle among them) until the
  // search has bound afresh: letting go of it first would have them find no
  // proxy at all, and a close lost that way leaves its channel held.
  if (findOrStart(proxyLost)) return true;
  const std::string reason = kernel::last_error_text();
  release();
  reportProxyStartFailure(reason);
  return false;
}

ProxyLink::Attach ProxyLink::attach() {
  // Released as a whole when it is not kept.
  auto bound = std::make_shared<Binding>();
  bound->section = kernel::open_section(shared::kGlobalAreaName);
  if (bound->section == kernel::kNullHandle) return Attach::kAbsent;
  const kernel::Handle ready = kernel::open_event(shared::kRelayReadyEventName);
  if (ready != kernel::kNullHandle) {
    kernel::wait_one(ready, kReadyWaitMs);
    kernel::close_handle(ready);
  }
  if (kernel::section_size(bound->section) >= shared::kGlobalAreaSize) {
    bound->area = static_cast<shared::GlobalArea*>(kernel::map_view(bound->section));
  }
  const uint32_t pid = bound->area != nullptr ? bound->area->proxyProcessId : 0;
  if (pid == 0) return Attach::kNotReady;
  bound->process = kernel::open_process(pid);
  if (bound->process == kernel::kNullHandle || !kernel::process_running(bound->process)) {
    return Attach::kExited;
  }
  bound->processId = pid;
  bound->requestEvent = kernel::duplicate_handle(pid, bound->area->requestEvent);
  bound->replyEvent = kernel::duplicate_handle(pid, bound->area->replyEvent);
  bound->mutex = kernel::duplicate_handle(pid, bound->area->mutex);
  if (bound->requestEvent == kernel::kNullHandle || bound->replyEvent == kernel::kNullHandle ||
      bound->mutex == kernel::kNullHandle) {
    return Attach::kNotReady;
  }
  {
    std::lock_guard guard(bindingLock_);
    binding_ = std::move(bound);
  }
  started_ = true;
  return Attach::kBound;
}

bool ProxyLink::findOrStart(const std::function<void()>& proxyLost) {
  const kernel::Handle launch = kernel::create_mutex(false, shared::kRelayLaunchMutexName);
  if (launch == kernel::kNullHandle) return false;
  const kernel::WaitResult owned = kernel::wait_one(launch, kLaunchMutexWaitMs);
  if (owned.status != kernel::WaitStatus::kSignalled &&
      owned.status != kernel::WaitStatus::kAbandoned) {
    kernel::close_handle(launch);
    return false;
  }

  bool found = false;
  bool startAttempted = false;
  // The proxy this search started, while it may still be coming up.
  kernel::Handle starting = kernel::kNullHandle;
  std::chrono::steady_clock::time_point startedAt;
  for (int attempt = 0;; ++attempt) {
    const Attach attached = attach();
    if (attached == Attach::kBound) {
      found = true;
      break;
    }
    if (attached == Attach::kExited) proxyLost();
    if (attempt >= kLastAttempt &&
        (starting == kernel::kNullHandle || !kernel::process_running(starting) ||
         std::chrono::steady_clock::now() - startedAt > kStartedProxyLimit)) {
      break;
    }
    // One start per search, and none while a proxy that exists is coming up.
    if (!startAttempted && attached != Attach::kNotReady) {
      startAttempted = true;
      const process::StartResult started =
          process::startBeside(&kModuleAnchor, shared::kRelayProgramName);
      if (started) {
        starting = kernel::open_process(static_cast<uint32_t>(started.pid));
        startedAt = std::chrono::steady_clock::now();
      } else {
        kernel::set_last_error(kernel::Error::kSystem, started.error);
      }
    }
    const kernel::Handle up = kernel::open_event(shared::kRelayUpEventName);
    if (up != kernel::kNullHandle) {
      kernel::wait_one(up, kUpWaitMs);
      kernel::close_handle(up);
    } else if (starting != kernel::kNullHandle) {
      // The pause ends early when the started proxy dies.
      kernel::wait_one(starting, static_cast<uint32_t>(kNoUpEventPause.count()));
    } else {
      std::this_thread::sleep_for(kNoUpEventPause);
    }
  }
  if (starting != kernel::kNullHandle) kernel::close_handle(starting);
  kernel::release_mutex(launch);
  kernel::close_handle(launch);
  if (!found && kernel::last_error() == kernel::Error::kNone) {
    kernel::set_last_error(kernel::Error::kNotFound);
  }
  return found;
}

GlobalReply ProxyLink::request(int32_t code, const std::function<void(shared::GlobalArea&)>& write,
                               const std::function<void(const shared::GlobalArea&)>& read,
                               GlobalTimeouts timeouts, kernel::Handle abort) {
  // Held until the reply has been read, whatever another thread releases.
  const std::shared_ptr<Binding> bound = binding();
  if (bound == nullptr) return {};
  return runAreaRequest(bound->area,
                        {bound->mutex, bound->requestEvent, bound->replyEvent, bound->process},
                        code, write, read, timeouts, abort);
}

}  // namespace zel::transport
