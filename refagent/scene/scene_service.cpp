#include "refagent/scene/scene_service.h"

namespace zel::refagent::scene {
namespace {

constexpr uint8_t kSessionParams = 4;
constexpr uint8_t kRefreshAll = 6;

// Whether the console's upstream records ask for the scene: the records of a
// message follow one another; only the first record's code is certain, and a
// session-parameter record or a refresh-all request comes first in practice.
bool asksForScene(const std::vector<uint8_t>& body) {
  return !body.empty() && (body[0] == kSessionParams || body[0] == kRefreshAll);
}

}  // namespace

SceneService::SceneService(OrderRecording scene, double speed)
    : scene_(std::move(scene)), speed_(speed) {}

SceneService::~SceneService() {
  stop();
}

void SceneService::attach(AgentViewLink& link) {
  link.setChannelService(0, [this](const ViewMessage& m, AgentViewLink& l) { onMessage(m, l); });
}

void SceneService::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    ++generation_;
  }
  changed_.notify_all();
  if (player_.joinable()) player_.join();
}

void SceneService::onMessage(const ViewMessage& message, AgentViewLink& link) {
  if (!asksForScene(message.body)) return;
  uint32_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    generation = ++generation_;
    ++plays_;
  }
  changed_.notify_all();
  if (player_.joinable()) player_.join();
  player_ = std::thread([this, &link, generation] { play(&link, generation); });
}

void SceneService::play(AgentViewLink* link, uint32_t generation) {
  const auto start = std::chrono::steady_clock::now();
  for (const SceneMessage& m : scene_.messages) {
    std::unique_lock lock(mutex_);
    const auto due = start + std::chrono::milliseconds(int64_t(m.atMs * speed_));
    changed_.wait_until(lock, due, [&] { return generation_ != generation; });
    if (generation_ != generation) return;
    lock.unlock();
    if (!link->send(m.body)) return;
    lock.lock();
    ++sent_;
  }
  std::lock_guard lock(mutex_);
  ++finished_;
  changed_.notify_all();
}

uint32_t SceneService::plays() const {
  std::lock_guard lock(mutex_);
  return plays_;
}

uint32_t SceneService::messagesSent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

bool SceneService::waitFinished(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return finished_ > 0; });
}

}  // namespace zel::refagent::scene
