// Wide strings handed between modules, and the conversions to and from UTF-8.
#include <gtest/gtest.h>

#include "platform/texts/wide_string.h"

namespace zel::texts {
namespace {

TEST(WideString, CarriesItsLengthAndATerminator) {
  char16_t* text = sysAllocString(u"key\u00e9");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(sysStringLength(text), 4u);
  EXPECT_EQ(text[4], 0);
  EXPECT_EQ(std::u16string_view(text), u"key\u00e9");
  sysFreeString(text);
  sysFreeString(nullptr);
  EXPECT_EQ(sysStringLength(nullptr), 0u);
  char16_t* empty = sysAllocString(u"");
  EXPECT_EQ(sysStringLength(empty), 0u);
  sysFreeString(empty);
}

TEST(WideString, ConvertsBothWaysAndReplacesWhatIsMalformed) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"10.0.0.5", u"10.0.0.5"},
      {"\xc3\xa9\xe2\x82\xac", u"\u00e9\u20ac"},
      {"\xf0\x9f\x94\x91", u"\U0001F511"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
  }
  EXPECT_EQ(utf8ToUtf16("a\xff"
                        "b\xe2\x82"),
            u"a\uFFFDb\uFFFD\uFFFD");
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t{0xD800}) + u"x"), "\xef\xbf\xbdx");
}

}  // namespace
}  // namespace zel::texts
