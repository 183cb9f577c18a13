// A recorded display-order stream: the messages a session received on its
// remote-control channel, each with the time it came (milliseconds from the
// start) and, when known, how many orders it holds. Saved as a file for
// replaying into the view.
//
// File: "ZELVREC1", then per message u32 time, u32 orders, u32 length and
// the message bytes (little-endian).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zel::refagent::scene {

struct SceneMessage {
  uint32_t atMs = 0;
  uint32_t orders = 0;
  std::vector<uint8_t> body;
};

struct OrderRecording {
  std::vector<SceneMessage> messages;

  uint64_t bytes() const;
  uint64_t orders() const;
  uint32_t durationMs() const;
};

bool saveRecording(const OrderRecording& recording, const std::string& path);
// Nothing for a file that is not a recording; a message longer than a
// channel message can be (65,535 bytes) also ends it.
std::optional<OrderRecording> loadRecording(const std::string& path);

}  // namespace zel::refagent::scene
