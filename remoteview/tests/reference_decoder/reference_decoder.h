// The dictionary decoder as it was before strings were copied from a ring
// of the last output: every string rebuilt from its prefix chain, byte by
// byte. Kept to check the fast decoder against.
//
// The dictionary decoder of the compressed container order (191): an LZ78
// coder whose dictionary lives from one container to the next until an
// order asks for a fresh one.
//
// The data is a sequence of tokens: a u16 entry number, then a literal byte.
// The decoder outputs the entry's string, then the literal, and stores
// (entry, literal) as the next free entry (1..65535, wrapping to 1 and
// overwriting old entries in turn). Strings are at most 2,048 bytes; a token
// naming a string of that length carries no literal and adds no entry. A
// token cut short at the end (an entry number alone) still outputs its
// string; a single trailing byte is ignored.
//
// An entry's string is found by following its prefix chain back to the empty
// string. Until the first wrap every chain stays as it was built; after it an
// overwritten entry changes the strings of the entries built on it, as it
// does in the agent's dictionary, so the chain is followed afresh each time.
//
// The bytes are hostile: an entry number that names no entry yet, or (after a
// wrap) a chain that does not lead back to the empty string within 2,048
// steps, fails the decoding; output beyond the limit fails it too. Entries
// added before a failure stay.
//
// The output goes into one span, or into a run of windows that a
// `WindowSource` hands out one after the other (the rows of a picture); a
// string may continue from one window into the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "remoteview/stream/container_decoder.h"

namespace zel::remoteview::reference {

using remoteview::WindowSource;

class ReferenceDecoder {
 public:
  static constexpr uint32_t kEntries = 65536;
  static constexpr size_t kMaxString = 2048;
  static constexpr size_t kMaxOutput = 32768;

  enum class Result { Ok, Overflow, BadEntry };

  // Forgets every entry (the empty string alone remains; next entry 1).
  void reset();
  // Decodes `data` into `out` (at most out.size() bytes, normally
  // kMaxOutput); `produced` receives the bytes written.
  Result decode(std::span<const uint8_t> data, std::span<uint8_t> out, size_t* produced);
  // Decodes `data` into `window`, and into the windows `more` hands out when
  // it is full (null: no more). `filled` receives the bytes written into the
  // last window.
  Result decode(std::span<const uint8_t> data, std::span<uint8_t> window, WindowSource* more,
                size_t* filled);

  uint32_t nextEntry() const { return next_; }
  // The string of an entry as the decoder would output it (tests).
  std::vector<uint8_t> entryString(uint16_t entry) const;

 private:
  bool defined(uint32_t entry) const { return entry == 0 || wrapped_ || entry < next_; }
  // The length of the string of a defined entry; -1 when its chain does not
  // reach the empty string within kMaxString steps.
  int64_t stringLength(uint32_t entry) const;
  // Writes the `length` bytes of the string of `entry` at out[at..].
  void writeString(uint32_t entry, size_t length, uint8_t* at) const;
  void ensureStorage();

  std::vector<uint16_t> prefix_;
  std::vector<uint16_t> length_;
  std::vector<uint8_t> byte_;
  uint32_t next_ = 1;
  bool wrapped_ = false;
};

}  // namespace zel::remoteview::reference
