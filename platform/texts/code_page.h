// Conversion between the system's UTF-8 text and the byte text of a Windows
// code page (1252, 1251, 932, ...), as agents send and expect it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel::texts {

// The iconv name of a code page ("CP1252"); code page 0 means 1252.
std::string codePageName(uint32_t codePage);

// Text in a code page, with the offset where each character's bytes begin
// (ascending, starting at 0 unless the text is empty), so that the bytes can
// be cut between characters.
struct CodePageText {
  std::string bytes;
  std::vector<uint32_t> characterStarts;
};

// Encodes UTF-8 text. A character the code page lacks becomes "?", so does a
// malformed UTF-8 byte; a code page iconv does not know is taken as 1252.
CodePageText encodeCodePage(uint32_t codePage, std::string_view utf8);

// Decodes bytes of a code page into UTF-8. A byte that starts no valid
// character becomes U+FFFD on its own, as does a character cut off at the end.
std::string decodeCodePage(uint32_t codePage, std::string_view bytes);

}  // namespace zel::texts
