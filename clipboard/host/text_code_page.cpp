/*
 * Converts clipboard text between the agent's CP1252 with CR LF lines and a closing NUL and local
 * UTF-8 with LF lines. Both directions change line ends first and then run convert, an iconv loop
 * that grows its output on demand and puts '?' in place of anything it cannot convert.
 */
#include "clipboard/host/text_code_page.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zel::clipboard {
namespace {

constexpr const char* kAgentCodePage = "CP1252";

// Converts with iconv; a byte sequence that cannot be converted becomes
// `replacement` and is skipped (one byte at a time).
std::string convert(const char* to, const char* from, std::string_view in, char replacement) {
  std::string out;
  iconv_t cd = ::iconv_open(to, from);
  // If the conversion cannot be opened, the input is returned unchanged.
  if (cd == iconv_t(-1)) return std::string(in);
  // Starts at four bytes per input byte plus 16: ten bytes of input give 56.
  out.resize(in.size() * 4 + 16);
  auto* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    // Success means all input was taken.
    if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1)) break;
    if (errno == E2BIG) {
      const size_t used = size_t(outPtr - out.data());
      // Doubles the buffer and restores the write position, since resizing may move the data.
      out.resize(out.size() * 2);
      outPtr = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    // An invalid or incomplete sequence, or a character without a place in
    // the target: skip the rest of that character.
    size_t skip = 1;
    // From UTF-8 a whole bad character is skipped with its continuation bytes; from the code page
    // one byte is a character.
    if (std::strcmp(from, "UTF-8") == 0) {
      while (skip < inLeft && (uint8_t(inPtr[skip]) & 0xC0) == 0x80)
        ++skip;
    }
    inPtr += skip;
    inLeft -= skip;
    // Makes room for the replacement when iconv stopped with the buffer exactly full.
    if (outLeft == 0) {
      const size_t used = size_t(outPtr - out.data());
      out.resize(out.size() * 2);
      outPtr = out.data() + used;
      outLeft = out.size() - used;
    }
    *outPtr++ = replacement;
    --outLeft;
  }
  // Trims to what was written.
  out.resize(size_t(outPtr - out.data()));
  ::iconv_close(cd);
  return out;
}

}  // namespace

std::vector<uint8_t> agentTextFromUtf8(std::string_view utf8) {
  std::string crlf;
  crlf.reserve(utf8.size() + utf8.size() / 16);
  for (size_t i = 0; i < utf8.size(); ++i) {
    // A LF already preceded by CR is kept as it is, so CR LF input is not doubled.
    if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) crlf.push_back('\r');
    crlf.push_back(utf8[i]);
  }
  const std::string text = convert(kAgentCodePage, "UTF-8", crlf, '?');
  std::vector<uint8_t> out(text.begin(), text.end());
  // The closing NUL is added after conversion.
  out.push_back(0);
  return out;
}

std::string utf8FromAgentText(std::span<const uint8_t> agentText) {
  // Text ends at the first NUL, or at the end when there is none.
  const auto end = std::find(agentText.begin(), agentText.end(), uint8_t(0));
  std::string lf;
  lf.reserve(size_t(end - agentText.begin()));
  for (auto it = agentText.begin(); it != end; ++it) {
    // Only a CR directly before LF is dropped; a lone CR stays.
    if (*it == '\r' && it + 1 != end && *(it + 1) == '\n') continue;
    lf.push_back(char(*it));
  }
  return convert("UTF-8", kAgentCodePage, lf, '?');
}

}  // namespace zel::clipboard
