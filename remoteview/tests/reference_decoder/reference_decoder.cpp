#include "remoteview/tests/reference_decoder/reference_decoder.h"

#include <algorithm>
#include <cstring>

namespace zel::remoteview::reference {

void ReferenceDecoder::ensureStorage() {
  if (!prefix_.empty()) return;
  prefix_.assign(kEntries, 0);
  length_.assign(kEntries, 0);
  byte_.assign(kEntries, 0);
}

void ReferenceDecoder::reset() {
  prefix_.clear();
  length_.clear();
  byte_.clear();
  prefix_.shrink_to_fit();
  length_.shrink_to_fit();
  byte_.shrink_to_fit();
  next_ = 1;
  wrapped_ = false;
}

int64_t ReferenceDecoder::stringLength(uint32_t entry) const {
  if (!wrapped_) return length_[entry];
  int64_t n = 0;
  for (; entry != 0; entry = prefix_[entry]) {
    if (n == int64_t(kMaxString)) return -1;  // too long, or a loop
    ++n;
  }
  return n;
}

void ReferenceDecoder::writeString(uint32_t entry, size_t length, uint8_t* at) const {
  while (length > 0) {
    at[--length] = byte_[entry];
    entry = prefix_[entry];
  }
}

ReferenceDecoder::Result ReferenceDecoder::decode(std::span<const uint8_t> data,
                                                  std::span<uint8_t> out, size_t* produced) {
  return decode(data, out, nullptr, produced);
}

ReferenceDecoder::Result ReferenceDecoder::decode(std::span<const uint8_t> data,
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
    const int64_t chain = stringLength(entry);
    if (chain < 0) {
      result = Result::BadEntry;
      break;
    }
    const auto length = size_t(chain);
    if (length <= window.size() - used) {
      writeString(entry, length, window.data() + used);
      used += length;
    } else if (more == nullptr) {
      result = Result::Overflow;
      break;
    } else {
      // The string goes on in the next windows.
      uint8_t string[kMaxString];
      writeString(entry, length, string);
      size_t done = 0;
      while (done < length && room()) {
        const size_t n = std::min(length - done, window.size() - used);
        std::memcpy(window.data() + used, string + done, n);
        used += n;
        done += n;
      }
      if (done < length) {
        result = Result::Overflow;
        break;
      }
    }
    if (length >= kMaxString) continue;  // no literal follows
    if (pos == data.size()) break;       // the token ends without its literal
    if (!room()) {
      result = Result::Overflow;
      break;
    }
    const uint8_t literal = data[pos++];
    window[used++] = literal;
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

std::vector<uint8_t> ReferenceDecoder::entryString(uint16_t entry) const {
  if (prefix_.empty() || !defined(entry)) return {};
  const int64_t length = stringLength(entry);
  if (length < 0) return {};
  std::vector<uint8_t> s(static_cast<size_t>(length));
  writeString(entry, s.size(), s.data());
  return s;
}

}  // namespace zel::remoteview::reference
