// The signed-block element codec: what serialising writes, what parsing
// takes, and the malformed blocks it refuses.
#include <gtest/gtest.h>

#include <vector>

#include "transport/signed_block.h"

namespace zel::transport::block {
namespace {

using Bytes = std::vector<uint8_t>;

// A stand-in signer: 32 bytes that depend on the signed form.
std::optional<Bytes> fakeSign(std::span<const uint8_t> form) {
  // The signature is the form XOR-folded into kMinSignatureLength bytes, with form byte i going
  // into slot i modulo that length, so a test can recompute the expected signature from any form.
  Bytes signature(kMinSignatureLength, 0);
  for (size_t i = 0; i < form.size(); ++i)
    signature[i % signature.size()] ^= form[i];
  return signature;
}

// A refusal counts as a test failure, but the bytes are still returned, and they are empty then
// because a refused serialize leaves out untouched.
Bytes serialized(const Element& element) {
  Bytes out;
  EXPECT_TRUE(serialize(element, out, fakeSign));
  return out;
}

// Each element opens with a little-endian 16-bit total length that counts its own three-byte
// header, then a type byte. Ten raw bytes give 10 + 3 = 13, a word adds two value bytes for 5, a
// double word adds four for 7, and a certificate puts a 16-bit slot before its bytes.
TEST(SignedBlock, ElementLengths) {
  EXPECT_EQ(serialized(Element::raw(Bytes(10, 0xAB))).size(), 13u);
  EXPECT_EQ(serialized(Element::raw(Bytes(10, 0xAB)))[0], 13);
  EXPECT_EQ(serialized(Element::doubleWord(0x01020304)), (Bytes{7, 0, 34, 0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(serialized(Element::word(0xBEEF)), (Bytes{5, 0, 33, 0xEF, 0xBE}));
  EXPECT_EQ(serialized(Element::certificate(9, {1, 2})), (Bytes{7, 0, 32, 9, 0, 1, 2}));
  EXPECT_EQ(serialized(Element::list({Element::word(1)})), (Bytes{8, 0, 1, 5, 0, 33, 1, 0}));
}

TEST(SignedBlock, SignedListCarriesItsSignatureOverTheUnsignedForm) {
  const Element list = Element::signedList(0x0203, {Element::raw({7, 7})});
  const Bytes bytes = serialized(list);
  // A signed list has a seven-byte header (length, type, slot, signature length), then its
  // children, then the signature. Here that is 7 + 5 for the two-byte raw child +
  // kMinSignatureLength.
  ASSERT_EQ(bytes.size(), 7u + 5u + kMinSignatureLength);
  EXPECT_EQ(bytes[0], bytes.size());
  EXPECT_EQ(bytes[2], element_type::kSignedList);
  EXPECT_EQ(bytes[3], 0x03);
  EXPECT_EQ(bytes[4], 0x02);
  EXPECT_EQ(bytes[5], kMinSignatureLength);
  // The signed form is the same list re-encoded with signature length zero and no signature, so
  // its length drops to 12. In the serialised list the signature starts at 7 + 5 = 12.
  const Bytes form = signedForm(0x0203, Bytes{5, 0, 6, 7, 7});
  EXPECT_EQ(form, (Bytes{12, 0, 2, 0x03, 0x02, 0, 0, 5, 0, 6, 7, 7}));
  EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.end()), *fakeSign(form));

  const auto parsed = parse(bytes);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 1u);
  const Element& back = parsed->front();
  EXPECT_EQ(back.slot, 0x0203);
  EXPECT_EQ(back.signedForm, form);
  EXPECT_EQ(back.signature, *fakeSign(form));
  ASSERT_EQ(back.children.size(), 1u);
  EXPECT_EQ(back.children[0].bytes, (Bytes{7, 7}));
}

TEST(SignedBlock, RoundTripOfEveryType) {
  const Element nested =
      Element::signedList(4, {Element::certificate(12, {0x30, 0x82}), Element::raw({}),
                              Element::list({Element::word(3), Element::doubleWord(0xFFFFFFFF)})});
  const auto parsed = parse(serialized(nested));
  ASSERT_TRUE(parsed);
  const Element& back = parsed->front();
  ASSERT_EQ(back.children.size(), 3u);
  EXPECT_EQ(back.children[0].type, element_type::kCertificate);
  EXPECT_EQ(back.children[0].slot, 12);
  EXPECT_EQ(back.children[0].bytes, (Bytes{0x30, 0x82}));
  EXPECT_TRUE(back.children[1].bytes.empty());
  ASSERT_EQ(back.children[2].children.size(), 2u);
  EXPECT_EQ(back.children[2].children[0].value, 3u);
  EXPECT_EQ(back.children[2].children[1].value, 0xFFFFFFFFu);
}

TEST(SignedBlock, OtherTypesAreSkippedAndAnOverlongElementEndsTheParse) {
  // The unknown type is stepped over by its length. The last element declares 40 bytes with only
  // five left, so parsing stops there and still succeeds with the two words.
  const Bytes bytes{5,  0, 33, 1,    0,   // word
                    4,  0, 99, 0xAA,      // unknown: skipped
                    5,  0, 33, 2,    0,   // word
                    40, 0, 6,  1,    2};  // longer than what is left
  const auto parsed = parse(bytes);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 2u);
  EXPECT_EQ((*parsed)[1].value, 2u);
}

// Zero-fills to the declared total, or to header plus children when the total is no larger. For
// example, (1, 31, 0, 38) gives 38 bytes declaring a 31-byte signature.
Bytes signedHeader(uint16_t slot, uint16_t signatureLength, size_t children, size_t total) {
  Bytes bytes(7, 0);
  bytes[0] = static_cast<uint8_t>(total);
  bytes[1] = static_cast<uint8_t>(total >> 8);
  bytes[2] = element_type::kSignedList;
  bytes[3] = static_cast<uint8_t>(slot);
  bytes[4] = static_cast<uint8_t>(slot >> 8);
  bytes[5] = static_cast<uint8_t>(signatureLength);
  bytes[6] = static_cast<uint8_t>(signatureLength >> 8);
  bytes.resize(7 + children + (total > 7 + children ? total - 7 - children : 0), 0);
  return bytes;
}

// Wraps empty lists one inside the next, three header bytes per level. Depth 3 gives nine bytes
// whose lengths read 9, 6 and 3 from the outside in.
Bytes nestedLists(int depth) {
  Bytes bytes{3, 0, element_type::kList};
  for (int i = 1; i < depth; ++i) {
    Bytes outer{0, 0, element_type::kList};
    outer.insert(outer.end(), bytes.begin(), bytes.end());
    outer[0] = static_cast<uint8_t>(outer.size());
    bytes = outer;
  }
  return bytes;
}

TEST(SignedBlock, MalformedBlocksAreRefused) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> cases{
      {"length below the header", {2, 0, 6}},
      {"length zero", {0, 0, 6, 0, 0}},
      {"signed list shorter than its header", {5, 0, 2, 1, 0}},
      {"signature too short", signedHeader(1, kMinSignatureLength - 1, 0, 7 + 31)},
      {"signature of no length", signedHeader(1, 0, 0, 7)},
      {"signature absurdly long", signedHeader(1, 2000, 0, 7 + 2000)},
      {"signature longer than the list", signedHeader(1, 64, 0, 7 + 40)},
      {"signed list for the console's own slot", signedHeader(0xFFFF, 32, 0, 7 + 32)},
      {"certificate for the console's own slot", {6, 0, 32, 0xFF, 0xFF, 0x30}},
      {"certificate shorter than its header", {4, 0, 32, 1}},
      {"word of the wrong size", {6, 0, 33, 1, 0, 0}},
      {"double word of the wrong size", {5, 0, 34, 1, 0}},
      {"lists nested without end", nestedLists(kMaxDepth + 1)},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(parse(c.bytes)) << c.name;
  // The depth limit is inclusive.
  EXPECT_TRUE(parse(nestedLists(kMaxDepth))) << "as deep as allowed";
}

TEST(SignedBlock, SerialisingRefusesWhatCannotBeWritten) {
  // out starts non-empty, so the final check shows that each refusal leaves the earlier bytes as
  // they were.
  Bytes out{1, 2};
  // 0xFFFF bytes plus the three-byte header cannot fit the 16-bit length.
  EXPECT_FALSE(serialize(Element::raw(Bytes(0xFFFF, 0)), out));
  EXPECT_FALSE(serialize(Element::signedList(1, {}), out)) << "no signer";
  EXPECT_FALSE(serialize(Element::signedList(1, {}), out,
                         [](std::span<const uint8_t>) { return std::optional<Bytes>(); }));
  EXPECT_EQ(out, (Bytes{1, 2}));
}

}  // namespace
}  // namespace zel::transport::block
