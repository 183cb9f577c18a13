// The agent's side of input forwarding, for tests, benchmarks and the demo:
// it watches the remote-control channel, keeps every upstream record the
// console sends (with the time it arrived), types the key presses as a US
// keyboard would into a line of the desktop's first window, and redraws that
// line on the console's screen with a run-length section.
//
// Threads: the records are taken on the view link's thread; one redraw
// thread sends the line; stop() (also run by the destructor) ends it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "refagent/agent_view_link.h"
#include "refagent/scene/order_writer.h"
#include "refagent/scene/text_picture.h"

namespace zel::refagent::scene {

struct UpstreamRecord {
  std::vector<uint8_t> bytes;  // the whole record, its code first
  std::chrono::steady_clock::time_point at;
  uint8_t code() const { return bytes.empty() ? 0 : bytes[0]; }
};

// The records of one upstream message; stops at a code it does not know.
std::vector<std::vector<uint8_t>> splitUpstream(std::span<const uint8_t> body);

class InputEcho {
 public:
  // `line`: where the typed text is shown (right and bottom exclusive).
  explicit InputEcho(Box line);
  ~InputEcho();
  InputEcho(const InputEcho&) = delete;
  InputEcho& operator=(const InputEcho&) = delete;

  // Watches channel 0 of `link`, which must outlive this service's stop().
  void attach(AgentViewLink& link);
  void stop();

  std::vector<UpstreamRecord> records() const;
  std::string typed() const;
  uint32_t redraws() const;
  // Waits until `condition` holds for the records kept so far.
  bool waitFor(const std::function<bool(const std::vector<UpstreamRecord>&)>& condition,
               std::chrono::milliseconds timeout) const;
  // Called on the view link's thread for every record as it arrives.
  void setRecordObserver(std::function<void(const UpstreamRecord&)> observer);

  // How long after a request for the whole screen the line is drawn again
  // (the desktop's window comes first).
  static constexpr std::chrono::milliseconds kRedrawAfterScene{700};
  static constexpr size_t kKeptRecords = 100000;

 private:
  void onMessage(const ViewMessage& message);
  // Types one key record; true when the line changed.
  bool type(const std::vector<uint8_t>& key);
  void redrawLoop();
  void redraw();

  const Box line_;
  TextPicture font_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<UpstreamRecord> records_;
  std::function<void(const UpstreamRecord&)> observer_;
  std::string typed_;
  bool leftShift_ = false;
  bool rightShift_ = false;
  bool capsLock_ = false;
  uint32_t redraws_ = 0;
  std::optional<std::chrono::steady_clock::time_point> redrawDue_;
  bool stopping_ = false;
  AgentViewLink* link_ = nullptr;
  std::thread redrawer_;
};

}  // namespace zel::refagent::scene
