// Unpacks a token stream (see pack_format.h) block by block.
//
// Blocks may cut the stream anywhere: a code whose two bytes lie in two
// consecutive blocks, or a character at the start of the next block, is
// accepted. The unpacked bytes collect in an output buffer that is handed to
// the sink whenever it is full and once more by finish().
//
// Each string is copied from where it was last written in the output, which
// the unpacker keeps for a few megabytes; only a string written longer ago
// is rebuilt character by character from the dictionary.
//
// The stream comes from the network, so nothing in it is trusted: a code that
// names no string of the current dictionary stops the stream with BadCode,
// and a stream that ends inside a code is reported as Truncated. A stream that
// ends after a code without its character is the normal end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "ftengine/pack/pack_format.h"

namespace zel::ftengine {

enum class UnpackStatus : std::uint8_t {
  Ok,          // everything so far was a valid stream
  BadCode,     // a code named a string that the dictionary does not hold
  Truncated,   // the stream ended after the first byte of a code
  SinkFailed,  // the sink refused output
};

class StreamUnpacker {
 public:
  // Receives unpacked bytes; returns false to stop (for example on a write
  // error or when more bytes arrive than the file may have).
  using OutputSink = std::function<bool(std::span<const std::uint8_t> bytes)>;

  StreamUnpacker(LineEnds lineEnds, std::size_t outputBufferSize, OutputSink sink);
  ~StreamUnpacker();
  StreamUnpacker(const StreamUnpacker&) = delete;
  StreamUnpacker& operator=(const StreamUnpacker&) = delete;

  // Unpacks the next block. Once a status other than Ok has been returned,
  // every later call returns it again and nothing more is unpacked; the same
  // holds after finish().
  UnpackStatus write(std::span<const std::uint8_t> block);

  // Ends the stream and hands the rest of the output to the sink.
  UnpackStatus finish();

  // Bytes handed to the sink or still buffered, inserted CRs included.
  std::uint64_t bytesOut() const;
  // The characters the stream has carried so far: bytesOut() without the
  // CRs inserted in text mode. It counts each string as it begins to go
  // out, so it never lags behind what the sink has been given.
  std::uint64_t charactersOut() const { return end_; }

 private:
  class Dictionary;
  enum class Expect : std::uint8_t { CodeLow, CodeHigh, Character };

  bool beginCode(std::uint32_t code);
  bool endToken(std::uint8_t byte);
  const std::uint8_t* wholeTokens(const std::uint8_t* p, const std::uint8_t* stop);
  // Writes the string of `code` at position `end` of `history`.
  static void writeString(std::uint8_t* history, const Dictionary& dict, std::uint32_t code,
                          std::uint64_t end);
  bool drain(bool all);
  bool convertLineEnds(const std::uint8_t* from, std::size_t size);
  bool hand(const std::uint8_t* bytes, std::size_t size);

  std::unique_ptr<Dictionary> dictionary_;
  // The stream's characters: end_ of them so far, of which the first
  // handed_ have gone to the output (in text mode through output_, where
  // the CRs are put in).
  std::vector<std::uint8_t> history_;
  std::uint64_t end_ = 0;
  std::uint64_t handed_ = 0;
  // Where the string of the token being read began.
  std::uint64_t codeStart_ = 0;
  // Handed over once this many characters are waiting.
  std::size_t drainAt_;
  std::vector<std::uint8_t> output_;
  std::size_t used_ = 0;
  LineEnds lineEnds_;
  OutputSink sink_;
  Expect expect_ = Expect::CodeLow;
  std::uint32_t codeLow_ = 0;
  std::uint32_t code_ = 0;
  std::uint32_t nextCode_ = kPackFirstCode;
  UnpackStatus status_ = UnpackStatus::Ok;
  bool finished_ = false;
  std::uint64_t bytesOut_ = 0;
};

struct UnpackResult {
  UnpackStatus status;
  std::vector<std::uint8_t> bytes;  // everything unpacked before the status
};

// Unpacks a whole token stream held in one buffer.
UnpackResult unpackAll(std::span<const std::uint8_t> stream, LineEnds lineEnds);

}  // namespace zel::ftengine
