#include "platform/texts/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/texts/utf8.h"

namespace zel::texts {

namespace {

constexpr uint32_t kDefaultCodePage = 1252;

// One iconv conversion descriptor, closed with the object.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the whole input or nothing; false when any part fails.
  bool convert(std::string_view in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* input = const_cast<char*>(in.data());
    size_t inputLeft = in.size();
    std::array<char, 64> buffer{};
    while (inputLeft > 0) {
      char* output = buffer.data();
      size_t outputLeft = buffer.size();
      const size_t done = iconv(cd_, &input, &inputLeft, &output, &outputLeft);
      out.append(buffer.data(), buffer.size() - outputLeft);
      if (done == static_cast<size_t>(-1) && errno != E2BIG) return false;
    }
    // Shift states end here (stateful code pages).
    char* output = buffer.data();
    size_t outputLeft = buffer.size();
    iconv(cd_, nullptr, nullptr, &output, &outputLeft);
    out.append(buffer.data(), buffer.size() - outputLeft);
    return true;
  }

  // Decodes as much as is valid; stops at the first bad or cut-off sequence
  // and returns how many input bytes were used.
  size_t decodeValidPrefix(std::string_view in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* input = const_cast<char*>(in.data());
    size_t inputLeft = in.size();
    std::array<char, 256> buffer{};
    while (inputLeft > 0) {
      char* output = buffer.data();
      size_t outputLeft = buffer.size();
      const size_t done = iconv(cd_, &input, &inputLeft, &output, &outputLeft);
      out.append(buffer.data(), buffer.size() - outputLeft);
      if (done == static_cast<size_t>(-1) && errno != E2BIG) break;
    }
    return in.size() - inputLeft;
  }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence that starts with `lead`, or 1 for a byte that
// starts none.
size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

std::string codePageName(uint32_t codePage) {
  return "CP" + std::to_string(codePage == 0 ? kDefaultCodePage : codePage);
}

CodePageText encodeCodePage(uint32_t codePage, std::string_view utf8) {
  Converter converter(codePageName(codePage), "UTF-8");
  Converter fallback(codePageName(kDefaultCodePage), "UTF-8");
  Converter& use = converter.valid() ? converter : fallback;
  CodePageText text;
  text.bytes.reserve(utf8.size());
  text.characterStarts.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    size_t length =
        std::min(sequenceLength(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
    const std::string_view character = utf8.substr(at, length);
    if (!isValidUtf8(character)) length = 1;
    text.characterStarts.push_back(static_cast<uint32_t>(text.bytes.size()));
    std::string encoded;
    if (isValidUtf8(character) && use.convert(character, encoded) && !encoded.empty()) {
      text.bytes += encoded;
    } else {
      text.bytes += '?';
    }
    at += length;
  }
  return text;
}

std::string decodeCodePage(uint32_t codePage, std::string_view bytes) {
  Converter converter("UTF-8", codePageName(codePage));
  Converter fallback("UTF-8", codePageName(kDefaultCodePage));
  Converter& use = converter.valid() ? converter : fallback;
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const size_t used = use.decodeValidPrefix(bytes, out);
    bytes.remove_prefix(used);
    if (bytes.empty()) break;
    appendCodePoint(out, 0xFFFD);
    bytes.remove_prefix(1);
  }
  return out;
}

}  // namespace zel::texts
