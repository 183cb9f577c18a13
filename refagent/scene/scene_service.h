// Plays a display-order scene to a console on the remote-control channel:
// the console's session parameters (upstream record 4) or a request to
// refresh everything (6) start the scene from its beginning; messages then go
// out at their times, scaled by `speed` (0: as fast as they can be sent).
//
// Threads: one player thread, started by the first request and replaced by
// the next; stop() (also run by the destructor) ends it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "refagent/agent_view_link.h"
#include "refagent/scene/order_recording.h"

namespace zel::refagent::scene {

class SceneService {
 public:
  SceneService(OrderRecording scene, double speed);
  ~SceneService();
  SceneService(const SceneService&) = delete;
  SceneService& operator=(const SceneService&) = delete;

  // Serves channel 0 of `link`, which must outlive this service's stop().
  void attach(AgentViewLink& link);
  void stop();

  uint32_t plays() const;
  uint32_t messagesSent() const;
  // Waits until a play has sent every message.
  bool waitFinished(std::chrono::milliseconds timeout) const;

 private:
  void onMessage(const ViewMessage& message, AgentViewLink& link);
  void play(AgentViewLink* link, uint32_t generation);

  const OrderRecording scene_;
  const double speed_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  uint32_t generation_ = 0;  // a newer play ends the older one
  bool stopping_ = false;
  uint32_t plays_ = 0;
  uint32_t sent_ = 0;
  uint32_t finished_ = 0;
  std::thread player_;
};

}  // namespace zel::refagent::scene
