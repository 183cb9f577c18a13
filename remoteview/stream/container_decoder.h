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
// Walking the chain byte by byte is slow, so the decoder keeps the last
// output in a ring (`kHistory` bytes) and, for each entry, where its string
// was last written there. A string still in the ring is copied from it in
// one piece. After the first wrap that copy is used only when no entry of
// the chain was written (overwritten or output) after the entry itself;
// otherwise the string is rebuilt from its chain as before.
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

namespace zel::remoteview {

// Gives the next output window once the current one is full.
class WindowSource {
 public:
  virtual ~WindowSource() = default;
  // `filled` bytes were written into the current window, which is full;
  // returns the next window (empty: there is no more room).
  virtual std::span<uint8_t> next(size_t filled) = 0;
};

class ContainerDecoder {
 public:
  static constexpr uint32_t kEntries = 65536;
  static constexpr size_t kMaxString = 2048;
  static constexpr size_t kMaxOutput = 32768;
  static constexpr size_t kHistory = size_t(1) << 18;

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
  // Where the `length` bytes of the string of `entry` lie in the ring, or
  // null when they are no longer there; `length` from stringLength().
  const uint8_t* inHistory(uint32_t entry, size_t length) const;
  // Checks the chain of `entry` after a wrap: -1 as stringLength(), else
  // its length; `*current` receives whether its ring copy still holds.
  int64_t wrappedLength(uint32_t entry, bool* current) const;
  // Appends bytes to the ring.
  void remember(const uint8_t* bytes, size_t n);
  void ensureStorage();

  std::vector<uint16_t> prefix_;
  std::vector<uint16_t> length_;
  std::vector<uint8_t> byte_;
  // The ring of the last output, its first kMaxString bytes repeated after
  // its end so that every string in it lies in one piece; head_ counts every
  // byte ever appended, and where_[entry] is the count at which the entry's
  // string was last appended.
  std::vector<uint8_t> history_;
  std::vector<uint64_t> where_;
  uint64_t head_ = 0;
  uint32_t next_ = 1;
  bool wrapped_ = false;
};

}  // namespace zel::remoteview
