#include "ftengine/pack/stream_packer.h"

#include <cassert>
#include <cstring>
#include <utility>

namespace zel::ftengine {

// The packer's dictionary: which code names "string of prefix code + byte".
// Strings of one and two bytes live in direct tables (the first steps of
// every match). Longer ones live in an open-addressing hash table with linear
// probing, of twice the code space so that it is at most half full, keyed by
// a hash of the whole string rather than by its prefix code: the hash of each
// step follows from the input bytes alone, so the lookups of one match do not
// wait for each other and the processor runs several of them at once. A slot
// holds only the code; the string it stands for (prefix and byte) is kept
// per code beside it, and a match is only taken when that is exactly the
// string sought, so a hash collision costs a probe, never a wrong code. The
// tables stay small (about 640 KB in all) to stay in the processor's caches;
// starting the dictionary again clears them.
class StreamPacker::Dictionary {
 public:
  Dictionary() { clear(); }

  // The hash of a string extended by one byte; a match starts from
  // kEmptyHash.
  static constexpr std::uint64_t kEmptyHash = 0;
  static std::uint64_t extend(std::uint64_t hash, std::uint8_t byte) {
    return (hash + byte + 1) * 0x9E3779B97F4A7C15u;
  }

  // The code of the one-byte string, or 0.
  std::uint32_t findRoot(std::uint8_t byte) const { return roots_[byte]; }
  void addRoot(std::uint8_t byte, std::uint32_t code) {
    roots_[byte] = static_cast<std::uint16_t>(code);
  }

  // The code of the two-byte string first+byte, or 0.
  std::uint32_t findPair(std::uint8_t first, std::uint8_t byte) const {
    return pairs_[(first << 8) | byte];
  }
  void addPair(std::uint8_t first, std::uint8_t byte, std::uint32_t code) {
    pairs_[(first << 8) | byte] = static_cast<std::uint16_t>(code);
  }

  // The code of prefix+byte, a string of three bytes or more whose hash is
  // `hash`, or 0 when that string is not known.
  std::uint32_t find(std::uint64_t hash, std::uint32_t prefix, std::uint8_t byte) const {
    const std::uint32_t key = (prefix << 8) | byte;
    for (std::uint32_t i = slotOf(hash);; i = (i + 1) & kMask) {
      const std::uint32_t code = slots_[i];
      if (code == 0) return 0;
      if (keys_[code] == key) return code;
    }
  }

  // Adds prefix+byte (three bytes or more, hash `hash`), known to be absent,
  // under code.
  void add(std::uint64_t hash, std::uint32_t prefix, std::uint8_t byte, std::uint32_t code) {
    std::uint32_t i = slotOf(hash);
    while (slots_[i] != 0)
      i = (i + 1) & kMask;
    slots_[i] = static_cast<std::uint16_t>(code);
    keys_[code] = (prefix << 8) | byte;
  }

  void clear() {
    std::memset(slots_, 0, sizeof slots_);
    std::memset(roots_, 0, sizeof roots_);
    std::memset(pairs_, 0, sizeof pairs_);
  }

 private:
  static constexpr std::uint32_t kSlotBits = 17;
  static constexpr std::uint32_t kMask = (1u << kSlotBits) - 1;

  static std::uint32_t slotOf(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> (64 - kSlotBits));
  }

  std::uint16_t slots_[1u << kSlotBits];
  std::uint32_t keys_[kPackCodeEnd];
  std::uint16_t pairs_[256 * 256];
  std::uint16_t roots_[256];
};

StreamPacker::StreamPacker(std::size_t payloadRoom, LineEnds lineEnds, BlockSink sink)
    : dictionary_(std::make_unique<Dictionary>()),
      area_(payloadRoom < kPackMaxTokenSize ? kPackMaxTokenSize : payloadRoom),
      lineEnds_(lineEnds),
      sink_(std::move(sink)) {}

StreamPacker::~StreamPacker() = default;

bool StreamPacker::handOver() {
  bytesOut_ += used_;
  std::size_t size = used_;
  used_ = 0;
  if (!sink_(std::span<const std::uint8_t>(area_.data(), size))) stopped_ = true;
  return !stopped_;
}

void StreamPacker::putCode(std::uint32_t code) {
  area_[used_] = static_cast<std::uint8_t>(code);
  area_[used_ + 1] = static_cast<std::uint8_t>(code >> 8);
  used_ += 2;
}

// Steps taken before every token: make room for it and start the dictionary
// again when the code space is used up.
bool StreamPacker::startToken() {
  if (area_.size() - used_ < kPackMaxTokenSize && !handOver()) return false;
  if (nextCode_ == kPackCodeEnd) {
    dictionary_->clear();
    nextCode_ = kPackFirstCode;
  }
  inToken_ = true;
  current_ = 0;
  count_ = 0;
  return true;
}

bool StreamPacker::write(std::span<const std::uint8_t> piece) {
  if (stopped_) return false;
  const std::uint8_t* p = piece.data();
  const std::uint8_t* const end = p + piece.size();
  const bool text = lineEnds_ == LineEnds::Text;
  Dictionary& dict = *dictionary_;
  // Local copies of the match state keep the loop in registers.
  std::uint32_t current = current_;
  std::uint32_t count = count_;
  std::uint8_t first = first_;
  std::uint64_t hash = hash_;
  bool inToken = inToken_;
  while (true) {
    if (!inToken) {
      if (p == end) break;
      if (!startToken()) break;
      current = 0;
      count = 0;
      hash = Dictionary::kEmptyHash;
      inToken = true;
    }
    // Extend the current string while the dictionary knows it.
    std::uint64_t next = hash;
    while (count < kPackStringLimit && p != end) {
      std::uint8_t byte = *p;
      if (text && byte == kCarriageReturn) {
        ++p;
        continue;
      }
      next = Dictionary::extend(hash, byte);
      std::uint32_t code;
      if (count == 0) {
        code = dict.findRoot(byte);
        first = byte;
      } else if (count == 1) {
        code = dict.findPair(first, byte);
      } else {
        code = dict.find(next, current, byte);
      }
      if (code == 0) break;
      current = code;
      hash = next;
      ++count;
      ++p;
    }
    if (count == kPackStringLimit) {
      // A string of the maximum length: the code alone, nothing is added.
      putCode(current);
      inToken = false;
      continue;
    }
    if (p == end) break;  // the string may go on in the next piece
    std::uint8_t byte = *p++;
    if (count == 0) {
      dict.addRoot(byte, nextCode_++);
    } else if (count == 1) {
      dict.addPair(first, byte, nextCode_++);
    } else {
      dict.add(next, current, byte, nextCode_++);
    }
    putCode(current);
    area_[used_++] = byte;
    inToken = false;
  }
  bytesIn_ += static_cast<std::uint64_t>(p - piece.data());
  current_ = current;
  count_ = count;
  first_ = first;
  hash_ = hash;
  inToken_ = inToken;
  return !stopped_;
}

bool StreamPacker::finish() {
  if (stopped_) return false;
  if (!inToken_ && !startToken()) return false;
  putCode(current_);
  inToken_ = false;
  bool sent = handOver();
  stopped_ = true;
  return sent;
}

std::vector<std::uint8_t> packAll(std::span<const std::uint8_t> input, LineEnds lineEnds,
                                  std::size_t payloadRoom) {
  std::vector<std::uint8_t> out;
  StreamPacker packer(payloadRoom, lineEnds, [&out](std::span<const std::uint8_t> block) {
    out.insert(out.end(), block.begin(), block.end());
    return true;
  });
  packer.write(input);
  packer.finish();
  return out;
}

}  // namespace zel::ftengine
