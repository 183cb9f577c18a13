// Text between UTF-8 and the agents' code pages.
#include <gtest/gtest.h>

#include <string>

#include "platform/texts/code_page.h"

namespace zel::texts {
namespace {

// One code page with a UTF-8 text and the exact bytes it encodes to.
struct RoundTrip {
  uint32_t codePage;
  std::string utf8;
  std::string bytes;
};

TEST(CodePageText, TextsOfTheAgentsCodePagesGoBothWays) {
  const RoundTrip cases[] = {
      {1252,
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC",
       "Gr\xFC\xDF"
       "e \x80"},
      {1251, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {932, "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF",
       "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD"},
      {0, "caf\xC3\xA9", "caf\xE9"},  // 0 is the default, 1252
  };
  for (const RoundTrip& c : cases) {
    // Each case must hold both ways: encoding gives the bytes, and decoding them gives back the
    // UTF-8.
    const CodePageText encoded = encodeCodePage(c.codePage, c.utf8);
    EXPECT_EQ(encoded.bytes, c.bytes) << c.codePage;
    EXPECT_EQ(decodeCodePage(c.codePage, c.bytes), c.utf8) << c.codePage;
  }
}

TEST(CodePageText, CharacterStartsMarkWhereTheBytesMayBeCut) {
  const CodePageText text = encodeCodePage(932,
                                           "a\xE3\x81\x82"
                                           "b");  // a, HIRAGANA A, b
  EXPECT_EQ(text.bytes,
            "a\x82\xA0"
            "b");
  // Offsets are byte positions: "a" at 0, the two-byte character at 1 and "b" at 3, so a cut may
  // fall only at these.
  EXPECT_EQ(text.characterStarts, (std::vector<uint32_t>{0, 1, 3}));
  // Empty text has no character starts.
  EXPECT_TRUE(encodeCodePage(1252, "").characterStarts.empty());
}

TEST(CodePageText, WhatDoesNotConvertIsReplacedNotDropped) {
  struct Case {
    const char* name;
    uint32_t codePage;
    std::string in;
    std::string out;
    // true checks encodeCodePage, false checks decodeCodePage.
    bool encode;
  };
  // Encoding writes '?' where a character cannot be written, while decoding puts in three UTF-8
  // bytes instead; a lead byte followed by the trail byte 0x20 yields one replacement, and the
  // 0x20 is kept as a space.
  const Case cases[] = {
      {"character the code page lacks", 1252,
       "a\xD0\x96"
       "b",
       "a?b", true},
      {"malformed UTF-8", 1252,
       "a\xFF"
       "b",
       "a?b", true},
      {"byte without a character", 1252,
       "a\x81"
       "b",
       "a\xEF\xBF\xBD"
       "b",
       false},
      {"double-byte character cut at the end", 932, "a\x82", "a\xEF\xBF\xBD", false},
      {"bad trail byte", 932,
       "\x82\x20"
       "b",
       "\xEF\xBF\xBD b", false},
      {"unknown code page reads as 1252", 65111, "\xE9", "\xC3\xA9", false},
  };
  for (const Case& c : cases) {
    const std::string result =
        c.encode ? encodeCodePage(c.codePage, c.in).bytes : decodeCodePage(c.codePage, c.in);
    EXPECT_EQ(result, c.out) << c.name;
  }
}

}  // namespace
}  // namespace zel::texts
