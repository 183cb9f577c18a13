#include "remoteview/session/send_buffer.h"

#include <algorithm>
#include <cstring>

#include "remoteview/session/view_transport.h"

namespace zel::remoteview {

UpstreamRule upstreamRule(uint8_t code) {
  switch (code) {
    case UP_KEY:
      return {4, 2021};  // appended while at most 2,020 bytes are used
    case UP_MOUSE:
      return {6, 2038};
    case UP_SESSION_PARAMS:
      return {67, 1978};
    case UP_REFRESH_RECT:
      return {9, 2039};
    case UP_REFRESH_ALL:
    case UP_BRACKET_END:
    case UP_CTRL_ALT_DEL:
      return {1, 2043};
    case UP_COLOUR_DEPTH:
      return {5, 2040};
    case UP_SUPPRESS_WALLPAPER:
    case UP_CLIPBOARD_ENABLE:
    case UP_EOS_LOCK:
      return {2, 2042};
    default:
      return {};
  }
}

int32_t appendRefreshRect(SendBuffer& buffer, int32_t left, int32_t top, int32_t right,
                          int32_t bottom) {
  uint8_t record[9] = {UP_REFRESH_RECT};
  const int32_t fields[4] = {left, top, right, bottom};
  for (size_t k = 0; k < 4; ++k) {
    const int32_t v = std::clamp<int32_t>(fields[k], INT16_MIN, INT16_MAX);
    record[1 + 2 * k] = uint8_t(v);
    record[2 + 2 * k] = uint8_t(uint32_t(v) >> 8);
  }
  return buffer.append(record);
}

bool SendBuffer::fitsAt(std::span<const uint8_t> record, size_t at) {
  if (record.empty()) return false;
  const UpstreamRule rule = upstreamRule(record[0]);
  if (rule.length == 0 || record.size() != rule.length) return false;
  return at < rule.appendBelow && kCapacity - at >= record.size();
}

void SendBuffer::wakeIf(bool wasEmpty) const {
  if (wasEmpty && waker_) waker_();
}

int32_t SendBuffer::gather(std::initializer_list<std::span<const uint8_t>> records,
                           bool& wasEmpty) {
  std::lock_guard lock(mutex_);
  size_t at = length_;
  for (std::span<const uint8_t> record : records) {
    if (!fitsAt(record, at)) return -1;
    at += record.size();
  }
  wasEmpty = length_ == 0 && at > length_;
  const auto offset = int32_t(length_);
  for (std::span<const uint8_t> record : records) {
    std::memcpy(bytes_.data() + length_, record.data(), record.size());
    length_ += record.size();
  }
  waiting_ = length_ > 0;
  return offset;
}

int32_t SendBuffer::append(std::span<const uint8_t> record) {
  bool wasEmpty = false;
  const int32_t offset = gather({record}, wasEmpty);
  wakeIf(wasEmpty);
  return offset;
}

bool SendBuffer::appendAll(std::initializer_list<std::span<const uint8_t>> records) {
  bool wasEmpty = false;
  const bool appended = gather(records, wasEmpty) >= 0;
  wakeIf(wasEmpty);
  return appended;
}

int32_t SendBuffer::appendMouseMove(std::span<const uint8_t> record) {
  bool wasEmpty = false;
  int32_t offset = -1;
  {
    std::lock_guard lock(mutex_);
    if (!fitsAt(record, length_) || record[0] != UP_MOUSE) return -1;
    if (lastMouseMove_ >= 0 && size_t(lastMouseMove_) + record.size() <= length_) {
      // The pending move has not left yet: the loop was woken when it came.
      std::memcpy(bytes_.data() + lastMouseMove_, record.data(), record.size());
      return lastMouseMove_;
    }
    wasEmpty = length_ == 0;
    lastMouseMove_ = int32_t(length_);
    std::memcpy(bytes_.data() + length_, record.data(), record.size());
    length_ += record.size();
    waiting_ = true;
    offset = lastMouseMove_;
  }
  wakeIf(wasEmpty);
  return offset;
}

bool SendBuffer::flush(ViewTransport& transport) {
  std::lock_guard lock(mutex_);
  if (length_ == 0) return true;
  const bool sent = transport.send(std::span<const uint8_t>(bytes_.data(), length_));
  length_ = 0;
  waiting_ = false;
  lastMouseMove_ = -1;
  return sent;
}

std::vector<uint8_t> SendBuffer::takeAll() {
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> records(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(length_));
  length_ = 0;
  waiting_ = false;
  lastMouseMove_ = -1;
  return records;
}

bool SendBuffer::sendDirect(ViewTransport& transport, std::span<const uint8_t> record) {
  std::lock_guard lock(mutex_);
  return transport.send(record);
}

int32_t SendBuffer::lastMouseMove() const {
  std::lock_guard lock(mutex_);
  return lastMouseMove_;
}

void SendBuffer::setLastMouseMove(int32_t offset) {
  std::lock_guard lock(mutex_);
  lastMouseMove_ = offset;
}

size_t SendBuffer::length() const {
  std::lock_guard lock(mutex_);
  return length_;
}

std::array<uint8_t, SendBuffer::kCapacity> SendBuffer::snapshot() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace zel::remoteview
