// Character sets of logical fonts and the decoding of the byte strings that
// text calls take: each character set names a code page (Windows-1252 for
// the ANSI set, code page 437 for the OEM set, the double-byte code pages of
// the East Asian sets, ...), and its bytes decode into Unicode characters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zel::gdi {

inline constexpr uint8_t kAnsiCharSet = 0;
inline constexpr uint8_t kDefaultCharSet = 1;
inline constexpr uint8_t kSymbolCharSet = 2;
inline constexpr uint8_t kShiftJisCharSet = 128;
inline constexpr uint8_t kOemCharSet = 255;

// One decoded character and how many bytes of the string it took.
struct DecodedChar {
  char32_t code = 0;
  uint32_t bytes = 1;
};

// The iconv name of the code page of a character set. Unknown sets (and the
// default set) use Windows-1252.
const char* codePageOf(uint8_t charSet);

// Decodes a byte string. In the OEM set bytes 1..31 and 127 are the
// pictures its fonts show for them (smileys, card suits, arrows, ...). The
// symbol set passes bytes through unchanged (its
// fonts map them themselves); a byte that starts no valid character in the
// code page becomes U+FFFD on its own, so every byte belongs to exactly one
// character.
std::vector<DecodedChar> decodeText(uint8_t charSet, std::span<const uint8_t> text);

// The fontconfig language tag a character set asks for, or empty.
std::string languageOf(uint8_t charSet);

}  // namespace zel::gdi
