#include "sessioninfo/tests/scripted_link.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace zel::sessinfo::testing {

namespace {

using namespace std::chrono_literals;

int32_t copyText(const std::string& text, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return 1;
}

ScriptedLink& link() {
  return ScriptedLink::instance();
}

}  // namespace

ScriptedLink& ScriptedLink::instance() {
  static ScriptedLink single;
  return single;
}

LinkCalls ScriptedLink::calls() {
  LinkCalls c;
  c.getClientHandleEx = [](const char* address, int32_t, ZelKernelHandle, int32_t* code) {
    return link().open(address, code);
  };
  c.connectToClient = [](ClientHandle h, ZelWindow owner, int32_t) {
    return link().connect(h, owner);
  };
  c.closeClientHandle = [](ClientHandle h) { link().close(h); };
  c.cancelRequest = [](ClientHandle h) { link().cancel(h); };
  c.recvBuffer = [](ClientHandle h, void*, int32_t, int32_t timeoutMs) {
    return link().receive(h, timeoutMs);
  };
  c.readLogMessage = [](ClientHandle h, uint32_t* tick, uint32_t* flags, char* text, int32_t size) {
    return link().readLog(h, tick, flags, text, size);
  };
  c.errorMessage = [](int32_t code, char* buffer, int32_t size) {
    // Codes above 10000 have no text, as unknown codes of the real table.
    return copyText(code > 10000 ? "" : "error " + std::to_string(code), buffer, size);
  };
  c.getSessionInfo = [](ClientHandle h, ZelSessionInfoRecord* r) {
    return link().sessionInfo(h, r);
  };
  c.getClientOSType = [](ClientHandle h) { return link().agentValue(h, &ScriptedAgent::osType); };
  c.getClientVersion = [](ClientHandle h) { return link().agentValue(h, &ScriptedAgent::version); };
  c.getViewerRights = [](ClientHandle h) { return link().agentValue(h, &ScriptedAgent::rights); };
  c.getClientAddrString = [](ClientHandle h, char* b, int32_t s) {
    return link().addressOf(h, b, s);
  };
  c.getClientDescriptiveName = [](ClientHandle h, char* b, int32_t s) {
    return link().nameOf(h, b, s);
  };
  c.setClientDiagnostic = [](ClientHandle h, uint8_t code, uint8_t value) {
    return link().diagnostic(h, code, value);
  };
  return c;
}

void ScriptedLink::reset() {
  std::lock_guard guard(mutex_);
  agents_.clear();
  handles_.clear();
  connectsReleased_ = false;
  sessionInfoCalls_ = 0;
  diagnostics_.clear();
  lastConnectOwner_ = nullptr;
}

void ScriptedLink::addAgent(const std::string& address, ScriptedAgent agent) {
  std::lock_guard guard(mutex_);
  agents_[address] = std::move(agent);
}

void ScriptedLink::loseConnection(const std::string& address) {
  std::lock_guard guard(mutex_);
  for (auto& handle : handles_) {
    if (handle->address == address && !handle->closed) handle->lost = true;
  }
  changed_.notify_all();
}

bool ScriptedLink::waitForConnecting(const std::string& address) {
  std::unique_lock guard(mutex_);
  return changed_.wait_for(guard, 30s, [&] {
    return std::any_of(handles_.begin(), handles_.end(),
                       [&](const auto& h) { return h->address == address && h->connecting; });
  });
}

bool ScriptedLink::connecting(const std::string& address) const {
  std::lock_guard guard(mutex_);
  return std::any_of(handles_.begin(), handles_.end(),
                     [&](const auto& h) { return h->address == address && h->connecting; });
}

void ScriptedLink::releaseConnects() {
  std::lock_guard guard(mutex_);
  connectsReleased_ = true;
  changed_.notify_all();
}

bool ScriptedLink::waitForAllClosed() {
  std::unique_lock guard(mutex_);
  return changed_.wait_for(guard, 30s, [&] {
    return std::all_of(handles_.begin(), handles_.end(), [](const auto& h) { return h->closed; });
  });
}

int ScriptedLink::sessionInfoCalls() const {
  std::lock_guard guard(mutex_);
  return sessionInfoCalls_;
}

std::vector<std::pair<uint8_t, uint8_t>> ScriptedLink::diagnostics() const {
  std::lock_guard guard(mutex_);
  return diagnostics_;
}

int ScriptedLink::openHandles() const {
  std::lock_guard guard(mutex_);
  return static_cast<int>(
      std::count_if(handles_.begin(), handles_.end(), [](const auto& h) { return !h->closed; }));
}

ScriptedLink::Handle* ScriptedLink::find(ClientHandle handle) {
  for (auto& h : handles_) {
    if (reinterpret_cast<ClientHandle>(h.get()) == handle && !h->closed) return h.get();
  }
  return nullptr;
}

ClientHandle ScriptedLink::open(const char* address, int32_t* code) {
  std::lock_guard guard(mutex_);
  auto agent = agents_.find(address);
  if (agent == agents_.end() || agent->second.openCode != 0) {
    *code = agent == agents_.end() ? ZEL_ERR_NO_AGENT : agent->second.openCode;
    return nullptr;
  }
  *code = 0;
  handles_.push_back(std::make_unique<Handle>());
  handles_.back()->address = address;
  return reinterpret_cast<ClientHandle>(handles_.back().get());
}

void* ScriptedLink::lastConnectOwner() const {
  std::lock_guard guard(mutex_);
  return lastConnectOwner_;
}

int32_t ScriptedLink::connect(ClientHandle handle, void* owner) {
  std::unique_lock guard(mutex_);
  lastConnectOwner_ = owner;
  Handle* h = find(handle);
  if (h == nullptr) return ZEL_ERR_FAILED;
  const ScriptedAgent& agent = agents_[h->address];
  for (const MessageEntry& entry : agent.connectLog)
    h->log.push_back(entry);
  if (!agent.connectWaitsForCancel && !agent.connectIgnoresCancel) return agent.connectResult;
  h->connecting = true;
  changed_.notify_all();
  const bool ignoresCancel = agent.connectIgnoresCancel;
  changed_.wait(guard, [&] { return ignoresCancel ? connectsReleased_ : h->cancelled; });
  h->connecting = false;
  return ZEL_ERR_FAILED;
}

void ScriptedLink::close(ClientHandle handle) {
  std::lock_guard guard(mutex_);
  if (Handle* h = find(handle)) h->closed = true;
  changed_.notify_all();
}

void ScriptedLink::cancel(ClientHandle handle) {
  std::lock_guard guard(mutex_);
  if (Handle* h = find(handle)) h->cancelled = true;
  changed_.notify_all();
}

int32_t ScriptedLink::receive(ClientHandle handle, int32_t timeoutMs) {
  std::unique_lock guard(mutex_);
  Handle* h = find(handle);
  if (h == nullptr) return ZEL_NOTIFY_CONNECTION_LOST;
  changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return h->lost; });
  return h->lost ? ZEL_NOTIFY_CONNECTION_LOST : 0;
}

int32_t ScriptedLink::readLog(ClientHandle handle, uint32_t* tick, uint32_t* flags, char* text,
                              int32_t size) {
  std::lock_guard guard(mutex_);
  Handle* h = find(handle);
  if (h == nullptr || h->log.empty()) return -1;
  const MessageEntry entry = h->log.front();
  h->log.pop_front();
  *tick = entry.tick;
  *flags = entry.flags;
  copyText(entry.text, text, size);
  return static_cast<int32_t>(h->log.size());
}

int32_t ScriptedLink::sessionInfo(ClientHandle handle, ZelSessionInfoRecord* record) {
  std::lock_guard guard(mutex_);
  if (find(handle) == nullptr) return 0;
  ++sessionInfoCalls_;
  *record = ZelSessionInfoRecord{};
  record->interfaceVersion = 1;
  record->elapsedMs = 3723000;  // 1 h 2 min 3 s
  record->bytesSent = static_cast<uint32_t>(100 * sessionInfoCalls_);
  record->sendRequests = 7;
  record->bytesDelivered = 900;
  record->messagesDelivered = 9;
  return 1;
}

int32_t ScriptedLink::agentValue(ClientHandle handle, int32_t ScriptedAgent::*field) {
  std::lock_guard guard(mutex_);
  Handle* h = find(handle);
  return h == nullptr ? 0 : agents_[h->address].*field;
}

int32_t ScriptedLink::addressOf(ClientHandle handle, char* buffer, int32_t size) {
  std::lock_guard guard(mutex_);
  Handle* h = find(handle);
  return h == nullptr ? 0 : copyText(h->address, buffer, size);
}

int32_t ScriptedLink::nameOf(ClientHandle handle, char* buffer, int32_t size) {
  std::lock_guard guard(mutex_);
  Handle* h = find(handle);
  return h == nullptr ? 0 : copyText(agents_[h->address].machineName, buffer, size);
}

int32_t ScriptedLink::diagnostic(ClientHandle handle, uint8_t code, uint8_t value) {
  std::lock_guard guard(mutex_);
  if (find(handle) == nullptr) return 0;
  diagnostics_.emplace_back(code, value);
  return 1;
}

}  // namespace zel::sessinfo::testing
