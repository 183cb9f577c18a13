#include "remoteview/stream/container_decoder.h"

namespace zel::remoteview {

void ContainerDecoder::ensureStorage() {
  if (!prefix_.empty()) return;
  prefix_.assign(kEntries, 0);
  length_.assign(kEntries, 0);
  byte_.assign(kEntries, 0);
}

void ContainerDecoder::reset() {
  prefix_.clear();
  length_.clear();
  byte_.clear();
  prefix_.shrink_to_fit();
  length_.shrink_to_fit();
  byte_.shrink_to_fit();
  next_ = 1;
  wrapped_ = false;
}

bool ContainerDecoder::writeString(uint32_t entry, uint8_t* at) const {
  size_t n = length_[entry];
  while (n > 0) {
    if (entry == 0) return false;  // the chain ended early
    at[--n] = byte_[entry];
    entry = prefix_[entry];
  }
  return entry == 0;
}

ContainerDecoder::Result ContainerDecoder::decode(std::span<const uint8_t> data,
                                                  std::span<uint8_t> out, size_t* produced) {
  ensureStorage();
  size_t used = 0;
  size_t pos = 0;
  Result result = Result::Ok;
  while (data.size() - pos >= 2) {
    const uint32_t entry = uint32_t(data[pos]) | (uint32_t(data[pos + 1]) << 8);
    pos += 2;
    if (!defined(entry)) {
      result = Result::BadEntry;
      break;
    }
    const size_t length = length_[entry];
    if (length > out.size() - used) {
      result = Result::Overflow;
      break;
    }
    if (!writeString(entry, out.data() + used)) {
      result = Result::BadEntry;
      break;
    }
    used += length;
    if (length >= kMaxString) continue;  // no literal follows
    if (pos == data.size()) break;       // the token ends without its literal
    if (used == out.size()) {
      result = Result::Overflow;
      break;
    }
    const uint8_t literal = data[pos++];
    out[used++] = literal;
    prefix_[next_] = uint16_t(entry);
    byte_[next_] = literal;
    length_[next_] = uint16_t(length + 1);
    if (++next_ == kEntries) {
      next_ = 1;
      wrapped_ = true;
    }
  }
  *produced = used;
  return result;
}

std::vector<uint8_t> ContainerDecoder::entryString(uint16_t entry) const {
  if (prefix_.empty() || !defined(entry)) return {};
  std::vector<uint8_t> s(length_[entry]);
  if (!writeString(entry, s.data())) return {};
  return s;
}

}  // namespace zel::remoteview
