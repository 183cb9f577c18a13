/*
 * Parses and builds signed-block element trees. parse walks a run through parseRun and parseOne:
 * each parseOne call consumes one element from the front of the span and recurses into list
 * content with depth one higher. serialize builds an element children first, since each header
 * needs its content's length. A signed list is signed over signedForm, the same bytes parse stores
 * in signedForm for a parsed list.
 */
#include "transport/signed_block.h"

#include <utility>

#include "shared/byte_order.h"

namespace zel::transport::block {

namespace {

// The largest value the 16-bit length field can hold; serialize refuses any element longer than
// this.
constexpr size_t kMaxElementLength = 0xFFFF;

// kElement: one element consumed, kept or skipped; kEnd: the run stops with what it has; kRefused:
// the whole parse fails.
enum class Step { kElement, kEnd, kRefused };

// Parses the run of elements in `bytes` into `out`; false when refused.
bool parseRun(std::span<const uint8_t> bytes, int depth, std::vector<Element>& out);

// Reads the element at the front of `rest`.
Step parseOne(std::span<const uint8_t>& rest, int depth, std::vector<Element>& out) {
  // Fewer than three bytes cannot hold a header, so trailing bytes like these end the run without
  // failing it.
  if (rest.size() < kHeaderSize) return Step::kEnd;
  const size_t length = shared::loadU16(rest.data());
  // An element claiming more bytes than remain ends the run quietly: length 10 with 6 bytes left
  // keeps the earlier elements.
  if (length > rest.size()) return Step::kEnd;
  // A length of 0 would never advance rest, and 1 or 2 would not cover the header, so refusing
  // them also keeps the loop moving.
  if (length < kHeaderSize) return Step::kRefused;
  const std::span<const uint8_t> whole = rest.first(length);
  // rest moves past the element before its type is looked at, so a skipped element is consumed
  // too.
  rest = rest.subspan(length);
  Element element;
  element.type = whole[2];
  switch (element.type) {
    case element_type::kList:
      // Top-level elements are at depth 0, so a list nested inside four lists (depth 4) is
      // refused.
      if (depth >= kMaxDepth) return Step::kRefused;
      if (!parseRun(whole.subspan(kHeaderSize), depth + 1, element.children)) return Step::kRefused;
      break;
    case element_type::kSignedList: {
      // The 7-byte header must fit before the slot and signature length are read at offsets 3 and
      // 5.
      if (depth >= kMaxDepth || length < kSignedListHeaderSize) return Step::kRefused;
      element.slot = shared::loadU16(whole.data() + 3);
      const size_t signatureLength = shared::loadU16(whole.data() + 5);
      // Checking signatureLength against length - 7 first keeps the subtraction below from
      // underflowing: length 100 with a 64-byte signature leaves 29 bytes of children.
      if (element.slot == kOwnSlot || signatureLength < kMinSignatureLength ||
          signatureLength > kMaxSignatureLength ||
          signatureLength > length - kSignedListHeaderSize) {
        return Step::kRefused;
      }
      const std::span<const uint8_t> children =
          whole.subspan(kSignedListHeaderSize, length - kSignedListHeaderSize - signatureLength);
      if (!parseRun(children, depth + 1, element.children)) return Step::kRefused;
      const std::span<const uint8_t> signature = whole.last(signatureLength);
      element.signature.assign(signature.begin(), signature.end());
      // The covered bytes are rebuilt rather than sliced out, because the signed form's length
      // field leaves out the signature and its signature-length field is 0.
      element.signedForm = signedForm(element.slot, children);
      break;
    }
    case element_type::kBytes:
      // The content is everything after the 3-byte header and may be empty.
      element.bytes.assign(whole.begin() + kHeaderSize, whole.end());
      break;
    case element_type::kCertificate:
      if (length < kCertificateHeaderSize) return Step::kRefused;
      element.slot = shared::loadU16(whole.data() + 3);
      if (element.slot == kOwnSlot) return Step::kRefused;
      element.bytes.assign(whole.begin() + kCertificateHeaderSize, whole.end());
      break;
    case element_type::kWord:
      // The fixed sizes are 3 header bytes + 2 = 5 for a word and 3 + 4 = 7 for a double word; any
      // other length is refused.
      if (length != kWordSize) return Step::kRefused;
      element.value = shared::loadU16(whole.data() + 3);
      break;
    case element_type::kDoubleWord:
      if (length != kDoubleWordSize) return Step::kRefused;
      element.value = shared::loadU32(whole.data() + 3);
      break;
    default:
      // The unknown element was already consumed; it just gets no entry in out.
      return Step::kElement;  // skipped
  }
  out.push_back(std::move(element));
  return Step::kElement;
}

// Each kElement has shortened bytes, so the loop ends at the span's end or at a refusal.
bool parseRun(std::span<const uint8_t> bytes, int depth, std::vector<Element>& out) {
  while (true) {
    switch (parseOne(bytes, depth, out)) {
      case Step::kElement:
        break;
      case Step::kEnd:
        return true;
      case Step::kRefused:
        return false;
    }
  }
}

// The length is cast to 16 bits, so callers check it against kMaxElementLength first.
void putHeader(std::vector<uint8_t>& out, size_t length, uint8_t type) {
  const size_t at = out.size();
  out.resize(at + kHeaderSize);
  shared::storeU16(out.data() + at, static_cast<uint16_t>(length));
  out[at + 2] = type;
}

void putU16(std::vector<uint8_t>& out, uint16_t value) {
  const size_t at = out.size();
  out.resize(at + 2);
  shared::storeU16(out.data() + at, value);
}

// Each case checks its size before writing to out; children go into a local vector because the
// header written first needs their total length.
bool serializeInto(const Element& element, std::vector<uint8_t>& out, const Signer& sign) {
  switch (element.type) {
    case element_type::kList: {
      std::vector<uint8_t> children;
      for (const Element& child : element.children) {
        if (!serializeInto(child, children, sign)) return false;
      }
      if (kHeaderSize + children.size() > kMaxElementLength) return false;
      putHeader(out, kHeaderSize + children.size(), element.type);
      out.insert(out.end(), children.begin(), children.end());
      return true;
    }
    case element_type::kSignedList: {
      if (!sign) return false;
      std::vector<uint8_t> children;
      for (const Element& child : element.children) {
        if (!serializeInto(child, children, sign)) return false;
      }
      if (kSignedListHeaderSize + children.size() > kMaxElementLength) return false;
      // The signer sees a length field without the signature and a zero signature length; both
      // fields are patched after signing, so the written bytes differ from the signed ones only
      // there.
      std::vector<uint8_t> form = signedForm(element.slot, children);
      const std::optional<std::vector<uint8_t>> signature = sign(form);
      // The total must fit the 16-bit length: 7 + 200 bytes of children + a 256-byte signature =
      // 463.
      if (!signature || signature->empty() || signature->size() > kMaxSignatureLength ||
          form.size() + signature->size() > kMaxElementLength) {
        return false;
      }
      shared::storeU16(form.data(), static_cast<uint16_t>(form.size() + signature->size()));
      shared::storeU16(form.data() + 5, static_cast<uint16_t>(signature->size()));
      out.insert(out.end(), form.begin(), form.end());
      out.insert(out.end(), signature->begin(), signature->end());
      return true;
    }
    case element_type::kCertificate:
      if (kCertificateHeaderSize + element.bytes.size() > kMaxElementLength) return false;
      putHeader(out, kCertificateHeaderSize + element.bytes.size(), element.type);
      // The slot follows the header, then the encoding, for 5 + encoding size bytes in all.
      putU16(out, element.slot);
      out.insert(out.end(), element.bytes.begin(), element.bytes.end());
      return true;
    case element_type::kWord:
      putHeader(out, kWordSize, element.type);
      // Only the low 16 bits of value are written: 0x12345 goes out as 0x2345.
      putU16(out, static_cast<uint16_t>(element.value));
      return true;
    case element_type::kDoubleWord: {
      putHeader(out, kDoubleWordSize, element.type);
      const size_t at = out.size();
      out.resize(at + 4);
      shared::storeU32(out.data() + at, element.value);
      return true;
    }
    default:  // raw bytes, and any type this side does not know, as bytes
      if (kHeaderSize + element.bytes.size() > kMaxElementLength) return false;
      putHeader(out, kHeaderSize + element.bytes.size(), element.type);
      out.insert(out.end(), element.bytes.begin(), element.bytes.end());
      return true;
  }
}

}  // namespace

Element Element::list(std::vector<Element> children) {
  Element element;
  element.type = element_type::kList;
  element.children = std::move(children);
  return element;
}

Element Element::signedList(uint16_t slot, std::vector<Element> children) {
  Element element;
  element.type = element_type::kSignedList;
  element.slot = slot;
  element.children = std::move(children);
  return element;
}

Element Element::raw(std::vector<uint8_t> bytes) {
  Element element;
  element.type = element_type::kBytes;
  element.bytes = std::move(bytes);
  return element;
}

Element Element::certificate(uint16_t slot, std::vector<uint8_t> encoding) {
  Element element;
  element.type = element_type::kCertificate;
  element.slot = slot;
  element.bytes = std::move(encoding);
  return element;
}

Element Element::word(uint16_t value) {
  Element element;
  element.type = element_type::kWord;
  element.value = value;
  return element;
}

Element Element::doubleWord(uint32_t value) {
  Element element;
  element.type = element_type::kDoubleWord;
  element.value = value;
  return element;
}

// Children are scanned in order, so a later child of the same type is never returned.
const Element* Element::child(uint8_t wanted) const {
  for (const Element& element : children) {
    if (element.type == wanted) return &element;
  }
  return nullptr;
}

// A refusal anywhere discards every element parsed so far.
std::optional<std::vector<Element>> parse(std::span<const uint8_t> bytes) {
  std::vector<Element> elements;
  if (!parseRun(bytes, 0, elements)) return std::nullopt;
  return elements;
}

// The element is built in a temporary so that out gains either the whole element or nothing.
bool serialize(const Element& element, std::vector<uint8_t>& out, const Signer& sign) {
  std::vector<uint8_t> bytes;
  if (!serializeInto(element, bytes, sign)) return false;
  out.insert(out.end(), bytes.begin(), bytes.end());
  return true;
}

// Bytes 5 and 6, the signature length, stay zero from the vector's initialisation.
std::vector<uint8_t> signedForm(uint16_t slot, std::span<const uint8_t> children) {
  std::vector<uint8_t> form(kSignedListHeaderSize);
  shared::storeU16(form.data(), static_cast<uint16_t>(kSignedListHeaderSize + children.size()));
  form[2] = element_type::kSignedList;
  shared::storeU16(form.data() + 3, slot);
  form.insert(form.end(), children.begin(), children.end());
  return form;
}

}  // namespace zel::transport::block
