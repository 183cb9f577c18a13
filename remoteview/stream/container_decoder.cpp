#include "remoteview/stream/container_decoder.h"

#include <algorithm>
#include <cstring>

namespace zel::remoteview {
namespace {

constexpr size_t kMask = ContainerDecoder::kHistory - 1;
static_assert((ContainerDecoder::kHistory & kMask) == 0, "the ring is a power of two");
// Strings are copied 16 bytes at a time, up to 15 bytes past their end: a
// string counts as in the ring only while those bytes cannot reach it.
constexpr size_t kOvercopy = 16;
// Room after the ring's end for one token's string, its literal and the
// bytes copied past them.
constexpr size_t kSpill = ContainerDecoder::kMaxString + 1 + kOvercopy;
// Decoded bytes wait in the ring for their window at most this long, so that
// the tokens written after them never reach them.
constexpr size_t kMaxPending = ContainerDecoder::kHistory / 2;
static_assert(kMaxPending + kSpill <= ContainerDecoder::kHistory);

// Copies `n` bytes forward, 16 at a time (reading and writing up to 15
// bytes past them); `to` does not overlap the `n` bytes at `from`.
inline void copyWide(uint8_t* to, const uint8_t* from, size_t n) {
  for (size_t i = 0; i < n; i += kOvercopy) {
    uint8_t chunk[kOvercopy];
    std::memcpy(chunk, from + i, kOvercopy);
    std::memcpy(to + i, chunk, kOvercopy);
  }
}

}  // namespace

// Takes the bytes the decoder appends to the ring into the output windows:
// only counted while they fit into the current window, copied there a
// window (or kMaxPending bytes) at a time, and the next window asked for only
// when a byte finds no room, as the windows' owner expects.
class ContainerDecoder::Output {
 public:
  Output(const uint8_t* ring, uint64_t head, std::span<uint8_t> window, WindowSource* more)
      : ring_(ring), window_(window), more_(more), flushed_(head), room_(window.size()) {}

  // Whether `n` more bytes fit into the current window.
  bool fits(size_t n) const { return n <= room_; }
  // The `n` bytes before `head` in the ring go out; they fit.
  void take(size_t n, uint64_t head) {
    room_ -= n;
    if (head - flushed_ > kMaxPending) flush(head);
  }
  // The `n` bytes before `head` in the ring go out. False when they do not
  // all fit: into one span nothing goes then, into windows what fits.
  bool put(size_t n, uint64_t head) {
    if (!fits(n)) return putAcross(n, head);
    take(n, head);
    return true;
  }
  // The bytes up to `head` stay out of the windows.
  void skip(uint64_t head) { flushed_ = head; }

  // Writes every waiting byte; returns the bytes in the last window.
  size_t finish(uint64_t head) {
    flush(head);
    return used_;
  }

 private:
  void flush(uint64_t head) {
    size_t n = size_t(head - flushed_);
    while (n > 0) {
      const size_t at = flushed_ & kMask;
      const size_t part = std::min(n, kHistory - at);
      std::memcpy(window_.data() + used_, ring_ + at, part);
      used_ += part;
      flushed_ += part;
      n -= part;
    }
  }

  bool putAcross(size_t n, uint64_t head) {
    flush(head - n);
    if (more_ == nullptr) {
      flushed_ = head;
      return false;
    }
    while (flushed_ < head) {
      if (room_ == 0) {
        window_ = more_->next(used_);
        used_ = 0;
        room_ = window_.size();
        if (window_.empty()) {
          flushed_ = head;
          return false;
        }
      }
      const size_t part = std::min<uint64_t>(room_, head - flushed_);
      room_ -= part;
      flush(flushed_ + part);
    }
    return true;
  }

  const uint8_t* ring_;
  std::span<uint8_t> window_;
  WindowSource* more_;
  size_t used_ = 0;
  // Bytes before this count are in the windows; room_ is what the current
  // window holds beyond the bytes waiting.
  uint64_t flushed_;
  size_t room_;
};

void ContainerDecoder::ensureStorage() {
  if (!entries_.empty()) return;
  entries_.resize(kEntries);
  definedAt_.resize(kEntries);
  byte_.resize(kEntries);
  history_.resize(kHistory + kSpill);
  head_ = 0;
  serial_ = 0;
}

void ContainerDecoder::reset() {
  // Swapped with empty vectors so the memory is given back.
  std::vector<uint8_t>().swap(history_);
  std::vector<uint8_t>().swap(byte_);
  std::vector<uint32_t>().swap(definedAt_);
  std::vector<Entry>().swap(entries_);
  head_ = 0;
  serial_ = 0;
  next_ = 1;
  wrapped_ = false;
}

int64_t ContainerDecoder::stringLength(uint32_t entry) const {
  int64_t n = 0;
  for (; entry != 0; entry = entries_[entry].prefix) {
    const Entry& e = entries_[entry];
    if (live(e.oldest)) return n + e.length > int64_t(kMaxString) ? -1 : n + e.length;
    if (n == int64_t(kMaxString)) return -1;  // too long, or a loop
    ++n;
  }
  return n;
}

void ContainerDecoder::copyInRing(uint64_t from, uint64_t to, size_t n) {
  const size_t at = from & kMask;
  uint8_t* out = history_.data() + (to & kMask);
  const size_t first = std::min(n, kHistory - at);
  std::memcpy(out, history_.data() + at, first);
  if (first < n) std::memcpy(out + first, history_.data(), n - first);
}

bool ContainerDecoder::inRing(const Entry& e, size_t length) const {
  return head_ - e.where <= kHistory - kOvercopy - length;
}

int64_t ContainerDecoder::place(uint32_t entry) {
  if (entry == 0) return 0;
  const Entry& e = entries_[entry];
  if (!live(e.oldest) || !inRing(e, e.length)) return placeByChain(entry);
  const size_t at = e.where & kMask;
  uint8_t* out = history_.data() + (head_ & kMask);
  if (at + e.length <= kHistory) {
    copyWide(out, history_.data() + at, e.length);
  } else {
    copyInRing(e.where, head_, e.length);
  }
  return e.length;
}

int64_t ContainerDecoder::placeByChain(uint32_t entry) {
  // The chain's bytes, last first, up to an entry whose string is in the
  // ring (or the empty string); the oldest definition met on the way.
  uint8_t tail[kMaxString];
  size_t steps = 0;
  uint32_t oldestAge = 0;
  uint32_t at = entry;
  size_t known = 0;
  while (at != 0) {
    const Entry& e = entries_[at];
    if (live(e.oldest)) {
      if (steps + e.length > kMaxString) return -1;
      if (inRing(e, steps + e.length)) {
        known = e.length;
        oldestAge = std::max(oldestAge, serial_ - e.oldest);
        break;
      }
    }
    if (steps == kMaxString) return -1;  // too long, or a loop
    tail[steps++] = byte_[at];
    oldestAge = std::max(oldestAge, serial_ - definedAt_[at]);
    at = e.prefix;
  }
  if (known > 0) copyInRing(entries_[at].where, head_, known);
  uint8_t* out = history_.data() + (head_ & kMask) + known;
  for (size_t i = 0; i < steps; ++i)
    out[i] = tail[steps - 1 - i];
  // The chain as found stays the entry's string until one of its entries
  // is overwritten.
  const size_t length = known + steps;
  Entry& e = entries_[entry];
  e.length = uint16_t(length);
  e.oldest = serial_ - oldestAge;
  return int64_t(length);
}

ContainerDecoder::Result ContainerDecoder::decode(std::span<const uint8_t> data,
                                                  std::span<uint8_t> out, size_t* produced) {
  return decode(data, out, nullptr, produced);
}

ContainerDecoder::Result ContainerDecoder::decode(std::span<const uint8_t> data,
                                                  std::span<uint8_t> window, WindowSource* more,
                                                  size_t* filled) {
  ensureStorage();
  uint8_t* const ring = history_.data();
  Output output(ring, head_, window, more);
  // Appends the `n` bytes written at head_ to the ring (those past its end
  // go to its start).
  auto append = [&](size_t n) {
    const size_t at = head_ & kMask;
    if (at + n > kHistory) std::memcpy(ring, ring + kHistory, at + n - kHistory);
    head_ += n;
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
    const int64_t chain = place(entry);
    if (chain < 0) {
      result = Result::BadEntry;
      break;
    }
    const auto length = size_t(chain);
    const uint64_t start = head_;
    if (length > 0) entries_[entry].where = start;
    if (length >= kMaxString || pos == data.size()) {
      // No literal follows: the longest strings carry none, and the token
      // may end without its literal.
      append(length);
      if (!output.put(length, head_)) {
        result = Result::Overflow;
        break;
      }
      if (length >= kMaxString) continue;
      break;
    }
    const uint8_t literal = data[pos++];
    ring[(head_ & kMask) + length] = literal;
    // The string stays in the ring even when it finds no room in the
    // output: the bytes are the entry's, and later tokens may copy them.
    append(length + 1);
    if (output.fits(length + 1)) {
      output.take(length + 1, head_);
    } else if (!output.put(length, start + length) || !output.put(1, head_)) {
      output.skip(head_);
      result = Result::Overflow;
      break;
    }
    Entry& defined = entries_[next_];
    defined.where = start;
    defined.oldest = entry == 0 ? serial_ : entries_[entry].oldest;
    defined.prefix = uint16_t(entry);
    defined.length = uint16_t(length + 1);
    definedAt_[next_] = serial_;
    byte_[next_] = literal;
    ++serial_;
    if (++next_ == kEntries) {
      next_ = 1;
      wrapped_ = true;
    }
  }
  *filled = output.finish(head_);
  return result;
}

std::vector<uint8_t> ContainerDecoder::entryString(uint16_t entry) const {
  if (entries_.empty() || !defined(entry)) return {};
  const int64_t length = stringLength(entry);
  if (length < 0) return {};
  std::vector<uint8_t> s(static_cast<size_t>(length));
  uint32_t at = entry;
  for (size_t n = s.size(); n > 0; at = entries_[at].prefix)
    s[--n] = byte_[at];
  return s;
}

}  // namespace zel::remoteview
