/*
 * Writes and reads the recording file: the eight magic bytes, then for each message three
 * little-endian u32 values (time, orders, length) followed by its body. The totals are sums over
 * the messages.
 */
#include "refagent/scene/order_recording.h"

#include <cstring>
#include <fstream>

namespace zel::refagent::scene {
namespace {

constexpr char kMagic[8] = {'Z', 'E', 'L', 'V', 'R', 'E', 'C', '1'};
constexpr uint32_t kMaxMessage = 65535;

void put32(std::ofstream& f, uint32_t v) {
  // The least significant byte is written first.
  const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  f.write(b, 4);
}

bool get32(std::ifstream& f, uint32_t& v) {
  unsigned char b[4];
  if (!f.read(reinterpret_cast<char*>(b), 4)) return false;
  v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  return true;
}

}  // namespace

uint64_t OrderRecording::bytes() const {
  uint64_t n = 0;
  for (const SceneMessage& m : messages)
    n += m.body.size();
  return n;
}

uint64_t OrderRecording::orders() const {
  uint64_t n = 0;
  for (const SceneMessage& m : messages)
    n += m.orders;
  return n;
}

uint32_t OrderRecording::durationMs() const {
  // The duration is the time of the last message in the list.
  return messages.empty() ? 0 : messages.back().atMs;
}

bool saveRecording(const OrderRecording& recording, const std::string& path) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(kMagic, sizeof kMagic);
  for (const SceneMessage& m : recording.messages) {
    put32(f, m.atMs);
    put32(f, m.orders);
    put32(f, uint32_t(m.body.size()));
    f.write(reinterpret_cast<const char*>(m.body.data()), std::streamsize(m.body.size()));
  }
  // The stream's state after all writes reflects any write that failed.
  return bool(f);
}

std::optional<OrderRecording> loadRecording(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  char magic[sizeof kMagic];
  if (!f.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) {
    return std::nullopt;
  }
  OrderRecording recording;
  SceneMessage m;
  uint32_t length = 0;
  // End of file where a message's time would begin ends the loop with success; a file cut short
  // anywhere after that gives nothing.
  while (get32(f, m.atMs)) {
    // A length over 65,535 is rejected before the body is resized.
    if (!get32(f, m.orders) || !get32(f, length) || length > kMaxMessage) return std::nullopt;
    m.body.resize(length);
    if (!f.read(reinterpret_cast<char*>(m.body.data()), std::streamsize(length))) {
      return std::nullopt;
    }
    // m is reused across messages; its body is resized to each message's length before reading.
    recording.messages.push_back(m);
  }
  return recording;
}

}  // namespace zel::refagent::scene
