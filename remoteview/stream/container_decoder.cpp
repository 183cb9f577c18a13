#include "remoteview/stream/container_decoder.h"

#include <algorithm>
#include <cstring>

namespace zel::remoteview {

void ContainerDecoder::ensureStorage() {
  if (!prefix_.empty()) return;
  prefix_.assign(kEntries, 0);
  length_.assign(kEntries, 0);
  byte_.assign(kEntries, 0);
  history_.assign(kHistory + kMaxString, 0);
  where_.assign(kEntries, 0);
  head_ = 0;
}

void ContainerDecoder::reset() {
  // Swapped with empty vectors so the memory is given back.
  std::vector<uint64_t>().swap(where_);
  std::vector<uint8_t>().swap(history_);
  std::vector<uint8_t>().swap(byte_);
  std::vector<uint16_t>().swap(length_);
  std::vector<uint16_t>().swap(prefix_);
  head_ = 0;
  next_ = 1;
  wrapped_ = false;
}

int64_t ContainerDecoder::stringLength(uint32_t entry) const {
  if (!wrapped_) return length_[entry];
  int64_t n = 0;
  for (; entry != 0; entry = prefix_[entry]) {
    if (n == int64_t(kMaxString)) return -1;  // too long, or a loop
    ++n;
  }
  return n;
}

void ContainerDecoder::writeString(uint32_t entry, size_t length, uint8_t* at) const {
  while (length > 0) {
    at[--length] = byte_[entry];
    entry = prefix_[entry];
  }
}

int64_t ContainerDecoder::wrappedLength(uint32_t entry, bool* current) const {
  const uint64_t at = where_[entry];
  bool stale = false;
  int64_t n = 0;
  for (; entry != 0; entry = prefix_[entry]) {
    if (n == int64_t(kMaxString)) return -1;  // too long, or a loop
    stale |= where_[entry] > at;
    ++n;
  }
  *current = !stale;
  return n;
}

const uint8_t* ContainerDecoder::inHistory(uint32_t entry, size_t length) const {
  // The string must still be whole in the ring after this token's string
  // and literal are appended over its oldest bytes.
  if (head_ - where_[entry] > kHistory - kMaxString - 1) return nullptr;
  (void)length;
  return history_.data() + where_[entry] % kHistory;
}

void ContainerDecoder::remember(const uint8_t* bytes, size_t n) {
  size_t at = head_ % kHistory;
  head_ += n;
  while (n > 0) {
    const size_t part = std::min(n, kHistory - at);
    std::memcpy(history_.data() + at, bytes, part);
    if (at < kMaxString)  // the repeat after the end
      std::memcpy(history_.data() + kHistory + at, bytes, std::min(part, kMaxString - at));
    bytes += part;
    n -= part;
    at = 0;
  }
}

ContainerDecoder::Result ContainerDecoder::decode(std::span<const uint8_t> data,
                                                  std::span<uint8_t> out, size_t* produced) {
  return decode(data, out, nullptr, produced);
}

ContainerDecoder::Result ContainerDecoder::decode(std::span<const uint8_t> data,
                                                  std::span<uint8_t> window, WindowSource* more,
                                                  size_t* filled) {
  ensureStorage();
  size_t used = 0;
  // Makes room for at least one more byte; false when there is none.
  auto room = [&]() {
    if (used < window.size()) return true;
    if (more == nullptr) return false;
    window = more->next(used);
    used = 0;
    return !window.empty();
  };
  size_t pos = 0;
  Result result = Result::Ok;
  while (data.size() - pos >= 2) {
    const uint32_t entry = uint32_t(data[pos]) | (uint32_t(data[pos + 1]) << 8);
    pos += 2;
    if (!defined(entry)) {
      result = Result::BadEntry;
      break;
    }
    bool current = true;
    const int64_t chain = wrapped_ ? wrappedLength(entry, &current) : length_[entry];
    if (chain < 0) {
      result = Result::BadEntry;
      break;
    }
    const auto length = size_t(chain);
    const uint8_t* source = nullptr;
    uint8_t string[kMaxString];
    if (length > 0) {
      source = current ? inHistory(entry, length) : nullptr;
      if (source == nullptr) {
        writeString(entry, length, string);
        source = string;
      }
    }
    if (length <= window.size() - used) {
      if (length > 0) std::memcpy(window.data() + used, source, length);
      used += length;
    } else if (more == nullptr) {
      result = Result::Overflow;
      break;
    } else {
      // The string goes on in the next windows.
      size_t done = 0;
      while (done < length && room()) {
        const size_t n = std::min(length - done, window.size() - used);
        std::memcpy(window.data() + used, source + done, n);
        used += n;
        done += n;
      }
      if (done < length) {
        result = Result::Overflow;
        break;
      }
    }
    const uint64_t start = head_;
    if (length > 0) {
      remember(source, length);
      where_[entry] = start;
    }
    if (length >= kMaxString) continue;  // no literal follows
    if (pos == data.size()) break;       // the token ends without its literal
    if (!room()) {
      result = Result::Overflow;
      break;
    }
    const uint8_t literal = data[pos++];
    window[used++] = literal;
    remember(&literal, 1);
    where_[next_] = start;
    prefix_[next_] = uint16_t(entry);
    byte_[next_] = literal;
    length_[next_] = uint16_t(length + 1);
    if (++next_ == kEntries) {
      next_ = 1;
      wrapped_ = true;
    }
  }
  *filled = used;
  return result;
}

std::vector<uint8_t> ContainerDecoder::entryString(uint16_t entry) const {
  if (prefix_.empty() || !defined(entry)) return {};
  const int64_t length = stringLength(entry);
  if (length < 0) return {};
  std::vector<uint8_t> s(static_cast<size_t>(length));
  writeString(entry, s.size(), s.data());
  return s;
}

}  // namespace zel::remoteview
