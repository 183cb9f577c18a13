#include "ftengine/pack/stream_unpacker.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zel::ftengine {

namespace {

// The history of the stream's characters (without the CRs of text mode)
// kept for copying strings from: a power of two, so positions wrap by mask.
constexpr std::size_t kHistorySize = std::size_t{1} << 22;
constexpr std::uint64_t kHistoryMask = kHistorySize - 1;
// Room past the end of the history, so that a string written across the end
// (and the short copies that may run past a string) stay within the buffer.
constexpr std::size_t kHistorySlack = kPackStringLimit + 16;
// Strings up to this length are copied as one block of this size.
constexpr std::size_t kShortCopy = 16;

// Whether any of the eight bytes of `word` is an LF (a byte that the
// exclusive or makes zero sets its top bit in the difference).
bool hasLineFeed(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t x = word ^ (kOnes * kLineFeed);
  return ((x - kOnes) & ~x & (kOnes << 7)) != 0;
}

// Writes `byte` at `out`, a CR before it when it is an LF, without a branch;
// returns where the next byte goes.
std::uint8_t* putCharacter(std::uint8_t* out, std::uint8_t byte) {
  *out = kCarriageReturn;
  out += byte == kLineFeed;
  *out++ = byte;
  return out;
}

}  // namespace

// The unpacker's dictionary: for every code where its string was last
// written in the history (in characters since the stream began, kept to 32
// bits: a dictionary never spans more than 65535 strings of at most 2048
// characters, far less than 2^32), its length and the code of the string
// without its last character, and that character. Entry 0 is the empty
// string. A string still in the history is copied from there; one written
// too long ago is rebuilt from its chain.
class StreamUnpacker::Dictionary {
 public:
  struct Entry {
    std::uint32_t start;
    std::uint16_t previous;
    std::uint16_t length;
  };
  Entry entries[kPackCodeEnd] = {};
  std::uint8_t character[kPackCodeEnd] = {};
};

inline void StreamUnpacker::writeString(std::uint8_t* history, const Dictionary& dict,
                                        std::uint32_t code, std::uint64_t end) {
  const Dictionary::Entry e = dict.entries[code];
  const std::size_t length = e.length;
  const std::size_t to = std::size_t(end & kHistoryMask);
  const std::uint32_t distance = std::uint32_t(end) - e.start;
  const std::size_t at = e.start & kHistoryMask;
  if (distance + kPackStringLimit + kShortCopy <= kHistorySize) {
    // Still in the history: a copy of earlier output. The source lies wholly
    // before the end, so it never overlaps what is written; a short string is
    // read whole before anything is written (the bytes copied past it are
    // overwritten before they are read).
    if (at + length <= kHistorySize) {
      if (length <= kShortCopy) {
        std::uint8_t block[kShortCopy];
        std::memcpy(block, history + at, kShortCopy);
        std::memcpy(history + to, block, kShortCopy);
      } else {
        std::memcpy(history + to, history + at, length);
      }
    } else {
      for (std::size_t k = 0; k < length; ++k)
        history[to + k] = history[(at + k) & kHistoryMask];
    }
  } else {
    // Written too long ago: follow the chain back to the empty string.
    std::size_t k = length;
    for (std::uint32_t c = code; c != 0; c = dict.entries[c].previous)
      history[to + --k] = dict.character[c];
  }
  // What ran past the end of the buffer belongs at its start.
  if (to + length > kHistorySize) {
    std::memcpy(history, history + kHistorySize, to + length - kHistorySize);
  }
}

StreamUnpacker::StreamUnpacker(LineEnds lineEnds, std::size_t outputBufferSize, OutputSink sink)
    : dictionary_(std::make_unique<Dictionary>()),
      history_(kHistorySize + kHistorySlack),
      drainAt_(std::clamp<std::size_t>(outputBufferSize, 1, kHistorySize / 4)),
      output_(std::max<std::size_t>(outputBufferSize, 1)),
      lineEnds_(lineEnds),
      sink_(std::move(sink)) {}

StreamUnpacker::~StreamUnpacker() = default;

std::uint64_t StreamUnpacker::bytesOut() const {
  std::uint64_t pending = end_ - handed_;
  if (lineEnds_ == LineEnds::Text) {
    for (std::uint64_t at = handed_; at < end_; ++at) {
      if (history_[at & kHistoryMask] == kLineFeed) ++pending;
    }
  }
  return bytesOut_ + used_ + pending;
}

bool StreamUnpacker::hand(const std::uint8_t* bytes, std::size_t size) {
  bytesOut_ += size;
  if (!sink_(std::span<const std::uint8_t>(bytes, size))) {
    status_ = UnpackStatus::SinkFailed;
    return false;
  }
  return true;
}

// Puts characters of the history into the output buffer, a CR before each
// LF, handing the buffer over whenever it is full.
bool StreamUnpacker::convertLineEnds(const std::uint8_t* from, std::size_t size) {
  while (size > 0) {
    if (used_ == output_.size()) {
      if (!hand(output_.data(), used_)) return false;
      used_ = 0;
    }
    // As many characters as surely fit, even were each an LF.
    const std::size_t step = std::min(size, (output_.size() - used_) / 2);
    if (step == 0) {
      // Room for one byte only: a CR that fills the buffer goes out first.
      const std::uint8_t byte = *from++;
      --size;
      if (byte == kLineFeed) {
        output_[used_++] = kCarriageReturn;
        if (used_ == output_.size()) {
          if (!hand(output_.data(), used_)) return false;
          used_ = 0;
        }
      }
      output_[used_++] = byte;
      continue;
    }
    std::uint8_t* out = output_.data() + used_;
    std::size_t k = 0;
    // Eight characters at a time: a word without an LF (lines are mostly
    // longer than a word) is copied whole.
    for (; k + 8 <= step; k += 8) {
      std::uint64_t word;
      std::memcpy(&word, from + k, 8);
      if (!hasLineFeed(word)) {
        std::memcpy(out, &word, 8);
        out += 8;
        continue;
      }
      for (std::size_t j = k; j < k + 8; ++j)
        out = putCharacter(out, from[j]);
    }
    for (; k < step; ++k)
      out = putCharacter(out, from[k]);
    used_ = std::size_t(out - output_.data());
    from += step;
    size -= step;
  }
  return true;
}

// Hands the history written since the last time to the sink: `all` at the
// end of the stream, else in whole output buffers while one is due.
bool StreamUnpacker::drain(bool all) {
  const std::size_t room = drainAt_;
  while (end_ - handed_ >= (all ? 1 : room)) {
    const std::size_t at = std::size_t(handed_ & kHistoryMask);
    // In one piece up to the end of the history buffer.
    const std::size_t size =
        std::size_t(std::min<std::uint64_t>({end_ - handed_, room, kHistorySize - at}));
    handed_ += size;
    const bool ok = lineEnds_ == LineEnds::Text ? convertLineEnds(&history_[at], size)
                                                : hand(&history_[at], size);
    if (!ok) return false;
  }
  if (all && used_ > 0) {
    const std::size_t size = used_;
    used_ = 0;
    return hand(output_.data(), size);
  }
  return true;
}

// Outputs the string of a code just read. Returns false when the code names
// nothing or the output was refused.
bool StreamUnpacker::beginCode(std::uint32_t code) {
  // The sender starts its dictionary again before the token that follows the
  // last code; from then on only codes assigned anew are valid.
  if (nextCode_ == kPackCodeEnd) nextCode_ = kPackFirstCode;
  if (code >= nextCode_) {
    status_ = UnpackStatus::BadCode;
    return false;
  }
  const Dictionary::Entry e = dictionary_->entries[code];
  writeString(history_.data(), *dictionary_, code, end_);
  code_ = code;
  codeStart_ = end_;
  const std::size_t length = e.length;
  end_ += length;
  expect_ = length < kPackStringLimit ? Expect::Character : Expect::CodeLow;
  return end_ - handed_ < drainAt_ || drain(false);
}

bool StreamUnpacker::endToken(std::uint8_t byte) {
  Dictionary& dict = *dictionary_;
  dict.entries[nextCode_] = {std::uint32_t(codeStart_), static_cast<std::uint16_t>(code_),
                             static_cast<std::uint16_t>(dict.entries[code_].length + 1)};
  dict.character[nextCode_] = byte;
  ++nextCode_;
  expect_ = Expect::CodeLow;
  history_[end_ & kHistoryMask] = byte;
  ++end_;
  return end_ - handed_ < drainAt_ || drain(false);
}

// Whole tokens within a block, without the byte-wise states: returns where
// the first token that is not whole in the block begins (or where a fault
// stopped the stream).
const std::uint8_t* StreamUnpacker::wholeTokens(const std::uint8_t* p, const std::uint8_t* stop) {
  Dictionary& dict = *dictionary_;
  std::uint8_t* const history = history_.data();
  std::uint64_t end = end_;
  std::uint32_t next = nextCode_;
  while (stop - p >= 3) {
    const std::uint32_t code = p[0] | (std::uint32_t{p[1]} << 8);
    // The sender starts its dictionary again before the token that follows
    // the last code; from then on only codes assigned anew are valid.
    if (next == kPackCodeEnd) next = kPackFirstCode;
    if (code >= next) {
      status_ = UnpackStatus::BadCode;
      break;
    }
    const Dictionary::Entry e = dict.entries[code];
    writeString(history, dict, code, end);
    if (e.length < kPackStringLimit) {
      const std::uint8_t byte = p[2];
      dict.entries[next] = {std::uint32_t(end), static_cast<std::uint16_t>(code),
                            static_cast<std::uint16_t>(e.length + 1)};
      dict.character[next] = byte;
      ++next;
      end += e.length;
      history[end & kHistoryMask] = byte;
      ++end;
      p += 3;
    } else {
      end += e.length;
      p += 2;
    }
    if (end - handed_ >= drainAt_) {
      end_ = end;
      if (!drain(false)) break;
    }
  }
  end_ = end;
  nextCode_ = next;
  return p;
}

UnpackStatus StreamUnpacker::write(std::span<const std::uint8_t> block) {
  if (finished_ || status_ != UnpackStatus::Ok) return status_;
  const std::uint8_t* p = block.data();
  const std::uint8_t* const stop = p + block.size();
  while (p != stop) {
    if (expect_ == Expect::CodeLow && stop - p >= 3) {
      p = wholeTokens(p, stop);
      if (status_ != UnpackStatus::Ok) return status_;
      if (p == stop) break;
    }
    const std::uint8_t byte = *p++;
    bool ok = true;
    switch (expect_) {
      case Expect::CodeLow:
        codeLow_ = byte;
        expect_ = Expect::CodeHigh;
        break;
      case Expect::CodeHigh:
        ok = beginCode(codeLow_ | (std::uint32_t{byte} << 8));
        break;
      case Expect::Character:
        ok = endToken(byte);
        break;
    }
    if (!ok) return status_;
  }
  return status_;
}

UnpackStatus StreamUnpacker::finish() {
  if (finished_) return status_;
  finished_ = true;
  if (status_ == UnpackStatus::SinkFailed) return status_;
  // What was unpacked before a fault is still handed over; the first fault
  // is the one reported.
  const UnpackStatus before = status_;
  if (!drain(true)) return status_;
  status_ = before;
  if (status_ == UnpackStatus::Ok && expect_ == Expect::CodeHigh) status_ = UnpackStatus::Truncated;
  return status_;
}

UnpackResult unpackAll(std::span<const std::uint8_t> stream, LineEnds lineEnds) {
  UnpackResult result{UnpackStatus::Ok, {}};
  StreamUnpacker unpacker(lineEnds, 32768, [&result](std::span<const std::uint8_t> bytes) {
    result.bytes.insert(result.bytes.end(), bytes.begin(), bytes.end());
    return true;
  });
  unpacker.write(stream);
  result.status = unpacker.finish();
  return result;
}

}  // namespace zel::ftengine
