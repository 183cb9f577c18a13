#include "platform/texts/wide_string.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/texts/utf8.h"

namespace zel::texts {

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

// Reads one character of UTF-8 from `text` at `i`; U+FFFD for a malformed one.
char32_t nextCodePoint(std::string_view text, size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  size_t length = lead < 0x80             ? 1
                  : (lead & 0xE0) == 0xC0 ? 2
                  : (lead & 0xF0) == 0xE0 ? 3
                  : (lead & 0xF8) == 0xF0 ? 4
                                          : 0;
  if (length == 0 || text.size() - i < length || !isValidUtf8(text.substr(i, length))) {
    ++i;
    return 0xFFFD;
  }
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  i += length;
  return value;
}

}  // namespace

char16_t* sysAllocString(std::u16string_view text) {
  const size_t bytes = text.size() * sizeof(char16_t);
  if (bytes > UINT32_MAX) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(kPrefix + bytes + sizeof(char16_t)));
  if (block == nullptr) return nullptr;
  const auto length = static_cast<uint32_t>(bytes);
  std::memcpy(block, &length, kPrefix);
  auto* characters = reinterpret_cast<char16_t*>(block + kPrefix);
  if (bytes > 0) std::memcpy(characters, text.data(), bytes);
  characters[text.size()] = 0;
  return characters;
}

void sysFreeString(char16_t* text) {
  if (text != nullptr) std::free(reinterpret_cast<uint8_t*>(text) - kPrefix);
}

size_t sysStringLength(const char16_t* text) {
  if (text == nullptr) return 0;
  uint32_t bytes = 0;
  std::memcpy(&bytes, reinterpret_cast<const uint8_t*>(text) - kPrefix, kPrefix);
  return bytes / sizeof(char16_t);
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = nextCodePoint(text, i);
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    appendCodePoint(out, c);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

}  // namespace zel::texts
