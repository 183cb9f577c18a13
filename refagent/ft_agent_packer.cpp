#include "refagent/ft_agent_packer.h"

#include <algorithm>

namespace zel::refagent::ft {

namespace {

constexpr uint32_t kLimit = 2048;
constexpr uint32_t kCodes = 65536;
constexpr uint32_t kTableBits = 17;
constexpr uint32_t kTableMask = (1u << kTableBits) - 1;
constexpr size_t kOutputBuffer = 32768;

uint32_t slotOf(uint32_t key) {
  return (key * 2654435761u) >> (32 - kTableBits);
}

}  // namespace

AgentPacker::AgentPacker(bool text, size_t payloadRoom, Emit emit)
    : table_(size_t{1} << kTableBits), text_(text), room_(payloadRoom), emit_(std::move(emit)) {
  out_.reserve(room_);
}

bool AgentPacker::handOver() {
  if (ok_ && !emit_(out_)) ok_ = false;
  out_.clear();
  return ok_;
}

void AgentPacker::startToken() {
  if (room_ - out_.size() < 3) handOver();
  if (next_ == kCodes) {
    std::fill(table_.begin(), table_.end(), Slot{});
    next_ = 1;
  }
  inToken_ = true;
  current_ = 0;
  count_ = 0;
}

void AgentPacker::putToken(uint32_t code, int character) {
  out_.push_back(static_cast<uint8_t>(code));
  out_.push_back(static_cast<uint8_t>(code >> 8));
  if (character >= 0) out_.push_back(static_cast<uint8_t>(character));
  inToken_ = false;
}

bool AgentPacker::write(std::span<const uint8_t> input) {
  for (uint8_t c : input) {
    if (!ok_) return false;
    if (text_ && c == 13) continue;
    if (!inToken_) startToken();
    const uint32_t key = ((current_ << 8) | c) + 1;
    uint32_t at = slotOf(key);
    while (table_[at].key != 0 && table_[at].key != key)
      at = (at + 1) & kTableMask;
    if (table_[at].key == key) {
      current_ = table_[at].code;
      if (++count_ == kLimit) putToken(current_, -1);
      continue;
    }
    table_[at] = Slot{key, static_cast<uint16_t>(next_++)};
    putToken(current_, c);
  }
  return ok_;
}

bool AgentPacker::finish() {
  if (!inToken_) startToken();
  putToken(current_, -1);
  return handOver();
}

AgentUnpacker::AgentUnpacker(bool text, Sink sink)
    : prefix_(kCodes), last_(kCodes), length_(kCodes), text_(text), sink_(std::move(sink)) {
  out_.reserve(kOutputBuffer);
}

bool AgentUnpacker::put(uint8_t byte) {
  if (text_ && byte == 10) out_.push_back(13);
  out_.push_back(byte);
  if (out_.size() + 2 > kOutputBuffer) {
    if (!sink_(out_)) ok_ = false;
    out_.clear();
  }
  return ok_;
}

bool AgentUnpacker::emitString(uint32_t code) {
  uint8_t stack[kLimit];
  size_t n = 0;
  for (uint32_t c = code; c != 0 && n < kLimit; c = prefix_[c])
    stack[n++] = last_[c];
  while (n > 0) {
    if (!put(stack[--n])) return false;
  }
  return true;
}

bool AgentUnpacker::write(std::span<const uint8_t> block) {
  for (uint8_t byte : block) {
    if (!ok_) return false;
    if (state_ == 0) {
      code_ = byte;
      state_ = 1;
      continue;
    }
    if (state_ == 1) {
      code_ |= uint32_t{byte} << 8;
      if (code_ != 0 && code_ >= next_ && !wrapped_) {
        ok_ = false;
        return false;
      }
      if (!emitString(code_)) return false;
      state_ = length_[code_] < kLimit ? 2 : 0;
      continue;
    }
    if (!put(byte)) return false;
    if (next_ == kCodes) {
      next_ = 1;
      wrapped_ = true;
    }
    prefix_[next_] = static_cast<uint16_t>(code_);
    last_[next_] = byte;
    length_[next_] = static_cast<uint16_t>(length_[code_] + 1);
    ++next_;
    state_ = 0;
  }
  return ok_;
}

bool AgentUnpacker::finish() {
  if (ok_ && !out_.empty() && !sink_(out_)) ok_ = false;
  out_.clear();
  return ok_;
}

}  // namespace zel::refagent::ft
