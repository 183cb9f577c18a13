// The agent's own coder for packed data streams: a dictionary coder whose
// tokens are a 16-bit code (little-endian) naming a known string and, unless
// that string already has 2048 characters, the character that extends it.
// Codes run from 1 to 65535 and start again at 1 when used up; the empty
// string is code 0. In text mode the packer drops CR bytes and the unpacker
// puts a CR before every LF it writes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zel::refagent::ft {

class AgentPacker {
 public:
  // Receives one block payload (a token is never split); false stops.
  using Emit = std::function<bool(std::span<const uint8_t>)>;
  AgentPacker(bool text, size_t payloadRoom, Emit emit);
  bool write(std::span<const uint8_t> input);
  // Writes the last code and hands over the rest.
  bool finish();

 private:
  void startToken();
  void putToken(uint32_t code, int character);  // character < 0: none
  bool handOver();

  struct Slot {
    uint32_t key = 0;  // (prefix << 8 | character) + 1; 0: free
    uint16_t code = 0;
  };
  std::vector<Slot> table_;
  uint32_t next_ = 1;
  const bool text_;
  const size_t room_;
  Emit emit_;
  std::vector<uint8_t> out_;
  bool inToken_ = false;
  uint32_t current_ = 0;
  uint32_t count_ = 0;
  bool ok_ = true;
};

class AgentUnpacker {
 public:
  using Sink = std::function<bool(std::span<const uint8_t>)>;
  AgentUnpacker(bool text, Sink sink);
  // False once the stream named an unknown code or the sink refused.
  bool write(std::span<const uint8_t> block);
  bool finish();

 private:
  bool emitString(uint32_t code);
  bool put(uint8_t byte);

  std::vector<uint16_t> prefix_;
  std::vector<uint8_t> last_;
  std::vector<uint16_t> length_;
  std::vector<uint8_t> out_;
  uint32_t next_ = 1;
  bool wrapped_ = false;
  const bool text_;
  Sink sink_;
  int state_ = 0;  // 0: code low byte, 1: code high byte, 2: character
  uint32_t code_ = 0;
  bool ok_ = true;
};

}  // namespace zel::refagent::ft
