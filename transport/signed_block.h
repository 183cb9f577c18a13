// The signed-block elements of certificate security: a block is a run of
// elements, each a 16-bit length (the whole element, header and, for a
// signed list, its signature included), a type byte and its content. Lists
// nest; a signed list carries the receiver's slot id of the sender's
// certificate and ends with the sender's signature over the list as it stood
// before the signature was appended.
//
// The parser takes bytes from the agent: it never reads past the block, and
// refuses signatures of implausible length, nesting deeper than a block of
// this exchange ever needs and the slot id that names the console's own
// certificate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zel::transport::block {

namespace element_type {
inline constexpr uint8_t kList = 1;
inline constexpr uint8_t kSignedList = 2;
inline constexpr uint8_t kBytes = 6;
inline constexpr uint8_t kCertificate = 32;
inline constexpr uint8_t kWord = 33;
inline constexpr uint8_t kDoubleWord = 34;
}  // namespace element_type

inline constexpr size_t kHeaderSize = 3;             // length, type
inline constexpr size_t kSignedListHeaderSize = 7;   // length, type, slot, signature length
inline constexpr size_t kCertificateHeaderSize = 5;  // length, type, slot
inline constexpr size_t kWordSize = 5;
inline constexpr size_t kDoubleWordSize = 7;
// A signature shorter or longer than these is not one any key makes.
inline constexpr size_t kMinSignatureLength = 32;
inline constexpr size_t kMaxSignatureLength = 1024;
// Lists inside lists: a block of this exchange nests two deep at most.
inline constexpr int kMaxDepth = 4;
// The slot id by which this side names its own certificate; never on the wire.
inline constexpr uint16_t kOwnSlot = 0xFFFF;

struct Element {
  uint8_t type = 0;
  uint16_t slot = 0;                // signed list, certificate
  uint32_t value = 0;               // word, double word
  std::vector<uint8_t> bytes;       // bytes: the raw bytes; certificate: its encoding
  std::vector<Element> children;    // list, signed list
  std::vector<uint8_t> signature;   // signed list, as parsed or as appended
  std::vector<uint8_t> signedForm;  // signed list as parsed: the bytes the signature covers

  static Element list(std::vector<Element> children);
  static Element signedList(uint16_t slot, std::vector<Element> children);
  static Element raw(std::vector<uint8_t> bytes);
  static Element certificate(uint16_t slot, std::vector<uint8_t> encoding);
  static Element word(uint16_t value);
  static Element doubleWord(uint32_t value);

  // The first child of `type`, or null.
  const Element* child(uint8_t type) const;
};

// The elements of `bytes`, in order. An element longer than the bytes left
// ends the parse (the elements before it stand); elements of other types
// are skipped. Nothing when an element is malformed: shorter than its
// header or fixed size, a signed list whose signature length is implausible
// or larger than the list, a slot id of kOwnSlot, or lists nested deeper
// than kMaxDepth.
std::optional<std::vector<Element>> parse(std::span<const uint8_t> bytes);

// Makes the signature over the signed form of a signed list; nothing when it
// cannot.
using Signer = std::function<std::optional<std::vector<uint8_t>>(std::span<const uint8_t>)>;

// Appends `element` to `out`. Signed lists are signed with `sign` (their
// slot field is written as given). False, with `out` unchanged, when an
// element would be longer than 65,535 bytes, a signed list is met without a
// signer or the signer fails.
bool serialize(const Element& element, std::vector<uint8_t>& out, const Signer& sign = {});

// The form a signed list's signature covers: its length field counting the
// header and the children only, the signature length 0, then the children.
std::vector<uint8_t> signedForm(uint16_t slot, std::span<const uint8_t> children);

}  // namespace zel::transport::block
