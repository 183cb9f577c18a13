/*
 * Implements the link calls as free functions that reach the one ScriptedLink held in
 * ScriptedLink::current, so each call answers from that script's settings and counts into it.
 * calls() gathers them into a LinkCalls table, with a transport factory that makes a fresh
 * FeedTransport per session and wraps it in SharedFeed, so the script keeps a shared pointer the
 * test can feed. The blocking calls all wait on the script's one mutex and condition variable, and
 * the setters and cancel notify it: connect waits for a cancel, the name request is held by
 * holdSetUp, and receives are held by holdReceives.
 */
#include "remoteview/control/tests/scripted_link.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

namespace zel::remoteview::testing {
namespace {

// Dereferenced without a check, so every call below needs a script to be current, as a live
// ScriptedLinkScope provides.
ScriptedLink& script() {
  return *ScriptedLink::current;
}

ClientHandle getHandle(const char*, int32_t, ZelKernelHandle, int32_t* code) {
  if (!script().makeHandle) {
    if (code) *code = ZEL_ERR_NO_AGENT;
    return nullptr;
  }
  // Handles are numbers dressed as pointers and are never dereferenced here; the first call gives
  // 0x1001 and the second 0x1002.
  const int n = ++script().handlesMade;
  if (code) *code = 0;
  return reinterpret_cast<ClientHandle>(uintptr_t(0x1000 + n));
}

int32_t connect(ClientHandle, ZelWindow, int32_t) {
  ScriptedLink& s = script();
  ++s.connects;
  if (s.connectWaitsForCancel) {
    std::unique_lock lock(s.lock);
    // The predicate form means a cancel that arrived before this wait still ends it. Nothing here
    // resets cancelled, so any later connect that waits returns at once.
    s.changed.wait(lock, [&] { return s.cancelled; });
    return ZEL_ERR_FAILED;
  }
  return s.connectResult;
}

int32_t terminate(ClientHandle) {
  ++script().terminates;
  return 1;
}

void close(ClientHandle) {
  ++script().handlesClosed;
}

void cancel(ClientHandle) {
  ScriptedLink& s = script();
  ++s.cancels;
  {
    std::lock_guard lock(s.lock);
    s.cancelled = true;
  }
  s.changed.notify_all();
}

int32_t logMessage(ClientHandle, uint32_t flags, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Messages longer than 511 characters are cut short, and the text is always null-terminated.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ScriptedLink& s = script();
  // Held because the session thread logs while the test may read both vectors.
  std::lock_guard lock(s.lock);
  s.logged.emplace_back(text);
  s.loggedFlags.push_back(flags);
  return 1;
}

int32_t osTypeOf(ClientHandle) {
  return script().osType;
}

int32_t versionOf(ClientHandle) {
  return script().version;
}

int32_t architecture(ClientHandle) {
  return 0;
}

int32_t descriptiveName(ClientHandle, char* buffer, int32_t size) {
  ScriptedLink& s = script();
  {
    std::unique_lock lock(s.lock);
    // The counter rises and is notified before the wait, so a test can wait for setUpsHeld to be
    // non-zero and know the set-up is parked. It also rises when nothing is held, and then falls
    // at once.
    ++s.setUpsHeld;
    s.changed.notify_all();
    s.changed.wait(lock, [&] { return !s.holdSetUp; });
    --s.setUpsHeld;
  }
  // The name is copied after the lock is released, cut to size - 1 characters.
  std::snprintf(buffer, size_t(size), "%s", script().agentName.c_str());
  return 1;
}

// The session's transport: the script's FeedTransport, shared.
class SharedFeed final : public ViewTransport {
 public:
  explicit SharedFeed(std::shared_ptr<FeedTransport> feed) : feed_(std::move(feed)) {}
  int32_t receive(std::span<uint8_t> buffer, int32_t timeoutMs) override {
    ScriptedLink& s = script();
    {
      std::unique_lock lock(s.lock);
      // Checked once on entry: a receive already past this point is not held by a later
      // setHoldReceives(true).
      if (s.holdReceives) {
        ++s.receivesHeld;
        s.changed.notify_all();
        s.changed.wait(lock, [&] { return !s.holdReceives; });
        --s.receivesHeld;
      }
    }
    // The feed is read only after any hold is released, so held receives see what the test fed
    // meanwhile.
    return feed_->receive(buffer, timeoutMs);
  }
  void wakeReceive() override { feed_->wakeReceive(); }
  bool send(std::span<const uint8_t> message) override { return feed_->send(message); }
  void reset() override { feed_->reset(); }
  int32_t osType() override { return feed_->osType(); }
  int32_t version() override { return feed_->version(); }
  int32_t protocolType() override { return feed_->protocolType(); }
  void resetSecurity() override { feed_->resetSecurity(); }

 private:
  std::shared_ptr<FeedTransport> feed_;
};

}  // namespace

ScriptedLink* ScriptedLink::current = nullptr;

void ScriptedLink::setHoldReceives(bool hold) {
  {
    std::lock_guard guard(lock);
    holdReceives = hold;
  }
  changed.notify_all();
}

void ScriptedLink::setHoldSetUp(bool hold) {
  {
    std::lock_guard guard(lock);
    holdSetUp = hold;
  }
  changed.notify_all();
}

LinkCalls ScriptedLink::calls() {
  LinkCalls c;
  c.getClientHandleEx = &getHandle;
  c.connectToClient = &connect;
  c.terminateSessionWithClient = &terminate;
  c.closeClientHandle = &close;
  c.cancelRequest = &cancel;
  c.logClientMessage = &logMessage;
  c.getClientOSType = &osTypeOf;
  c.getClientVersion = &versionOf;
  c.getClientArchitectureType = &architecture;
  c.getClientDescriptiveName = &descriptiveName;
  c.makeTransport = [](ClientHandle) -> std::unique_ptr<ViewTransport> {
    ScriptedLink& s = script();
    // Each new session replaces the script's pointer. An earlier feed lives on as long as its
    // SharedFeed holds it.
    s.transport = std::make_shared<FeedTransport>();
    s.transport->setOsType(s.osType);
    s.transport->setVersion(s.version);
    return std::make_unique<SharedFeed>(s.transport);
  };
  c.startThread = [](std::function<void()> body) {
    if (script().threadFails) {
      // Throws the error std::thread raises when no thread can be made, so the control's handling
      // of that failure is exercised.
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::thread(std::move(body));
  };
  return c;
}

}  // namespace zel::remoteview::testing
