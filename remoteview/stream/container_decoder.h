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
// Walking the chain byte by byte is slow, so every string is decoded into a
// ring of the last output (`kHistory` bytes) and each entry remembers where
// its string was last written there: a string still in the ring is copied
// from it in one piece, and the output windows are filled from the ring a
// row at a time. Entries are overwritten oldest first, so each entry also
// keeps the oldest definition serial along its chain: while that definition
// is still live no entry of the chain has been overwritten, the string is
// the one in the ring and its length is known, checked in constant time.
// Otherwise the chain is followed (back to an entry whose string is in the
// ring), and the entry's serial and length are renewed from what was found.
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
  static constexpr size_t kHistory = size_t(1) << 20;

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
  class Output;
  // An entry: where its string was last written into the ring (a count of
  // bytes ever written), the oldest definition serial along its chain, its
  // prefix and its length (both valid while that serial is live).
  struct Entry {
    Entry() {}  // left uninitialised: an entry is written when defined
    uint64_t where;
    uint32_t oldest;
    uint16_t prefix;
    uint16_t length;
  };

  bool defined(uint32_t entry) const { return entry == 0 || wrapped_ || entry < next_; }
  // No entry of the chain has been overwritten since `oldest` was found.
  bool live(uint32_t oldest) const { return uint32_t(serial_ - oldest) <= kEntries - 1; }
  // The length of the string of a defined entry; -1 when its chain does not
  // reach the empty string within kMaxString steps.
  int64_t stringLength(uint32_t entry) const;
  // The `length` bytes at the entry's place in the ring are still its
  // string's (none overwritten by the ring or by copies past a string).
  bool inRing(const Entry& e, size_t length) const;
  // Writes the string of a defined entry into the ring at head_ (head_ does
  // not move); returns its length, or -1 as stringLength().
  int64_t place(uint32_t entry);
  // place() for an entry whose string is not in the ring in one piece.
  int64_t placeByChain(uint32_t entry);
  // Copies `n` bytes of the ring from count `from` to count `to`.
  void copyInRing(uint64_t from, uint64_t to, size_t n);
  void ensureStorage();

  std::vector<Entry> entries_;
  // Per entry: the serial of its definition and its last byte.
  std::vector<uint32_t> definedAt_;
  std::vector<uint8_t> byte_;
  // The ring, with room after its end for the longest string and its
  // literal (bytes written there are copied to its start); head_ counts
  // every byte ever written.
  std::vector<uint8_t> history_;
  uint64_t head_ = 0;
  // Definitions made so far (wrapping at 2^32; only differences count).
  uint32_t serial_ = 0;
  uint32_t next_ = 1;
  bool wrapped_ = false;
};

}  // namespace zel::remoteview
