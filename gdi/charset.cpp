#include "gdi/charset.h"

#include <iconv.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace zel::gdi {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kNeedsMore = 0xFFFFFFFF;

// The pictures of code page 437 for bytes 1..31 (byte 0 stays a blank).
constexpr char32_t kOemControlPictures[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

struct IconvDeleter {
  void operator()(void* cd) const { iconv_close(iconv_t(cd)); }
};
using Converter = std::unique_ptr<void, IconvDeleter>;

Converter openConverter(uint8_t charSet) {
  iconv_t cd = iconv_open("UTF-32LE", codePageOf(charSet));
  if (cd == iconv_t(-1)) return nullptr;
  return Converter(cd);
}

// Converts one complete character of n bytes; kNeedsMore when the bytes do
// not form exactly one character.
char32_t convertOne(void* cd, const uint8_t* bytes, size_t n) {
  iconv(iconv_t(cd), nullptr, nullptr, nullptr, nullptr);
  char in[4];
  std::memcpy(in, bytes, n);
  uint32_t out[2] = {0, 0};
  char* ip = in;
  char* op = reinterpret_cast<char*>(out);
  size_t inLeft = n, outLeft = sizeof out;
  if (iconv(iconv_t(cd), &ip, &inLeft, &op, &outLeft) == size_t(-1) || inLeft != 0 ||
      outLeft != sizeof out - 4) {
    return kNeedsMore;
  }
  return char32_t(out[0]);
}

// What each single byte decodes to (kNeedsMore for lead bytes and bytes the
// code page does not define), built once per character set.
const std::array<char32_t, 256>& singleBytes(uint8_t charSet) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<std::array<char32_t, 256>>> tables;
  const std::lock_guard<std::mutex> lock(mutex);
  auto& slot = tables[codePageOf(charSet)];
  if (!slot) {
    slot = std::make_unique<std::array<char32_t, 256>>();
    Converter cd = openConverter(charSet);
    for (int b = 0; b < 256; ++b) {
      const uint8_t byte = uint8_t(b);
      (*slot)[size_t(b)] = cd ? convertOne(cd.get(), &byte, 1) : char32_t(b);
    }
    if (charSet == kOemCharSet) {
      // The OEM set's fonts show pictures for the control bytes.
      for (size_t b = 1; b < 32; ++b)
        (*slot)[b] = kOemControlPictures[b];
      (*slot)[0x7F] = 0x2302;
    }
  }
  return *slot;
}

}  // namespace

const char* codePageOf(uint8_t charSet) {
  switch (charSet) {
    case 77:
      return "MACINTOSH";
    case 128:
      return "CP932";
    case 129:
      return "CP949";
    case 130:
      return "JOHAB";
    case 134:
      return "CP936";
    case 136:
      return "CP950";
    case 161:
      return "CP1253";
    case 162:
      return "CP1254";
    case 163:
      return "CP1258";
    case 177:
      return "CP1255";
    case 178:
      return "CP1256";
    case 186:
      return "CP1257";
    case 204:
      return "CP1251";
    case 222:
      return "CP874";
    case 238:
      return "CP1250";
    case 255:
      return "CP437";
    default:
      return "CP1252";
  }
}

std::vector<DecodedChar> decodeText(uint8_t charSet, std::span<const uint8_t> text) {
  std::vector<DecodedChar> out;
  out.reserve(text.size());
  if (charSet == kSymbolCharSet) {
    for (uint8_t b : text)
      out.push_back(DecodedChar{char32_t(b), 1});
    return out;
  }
  const auto& single = singleBytes(charSet);
  Converter cd;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = single[text[i]];
    if (c != kNeedsMore) {
      out.push_back(DecodedChar{c, 1});
      ++i;
      continue;
    }
    if (i + 1 < text.size()) {
      if (!cd) cd = openConverter(charSet);
      const char32_t pair = cd ? convertOne(cd.get(), &text[i], 2) : kNeedsMore;
      if (pair != kNeedsMore) {
        out.push_back(DecodedChar{pair, 2});
        i += 2;
        continue;
      }
    }
    out.push_back(DecodedChar{kReplacement, 1});
    ++i;
  }
  return out;
}

std::string languageOf(uint8_t charSet) {
  switch (charSet) {
    case 128:
      return "ja";
    case 129:
    case 130:
      return "ko";
    case 134:
      return "zh-cn";
    case 136:
      return "zh-tw";
    case 161:
      return "el";
    case 177:
      return "he";
    case 178:
      return "ar";
    case 204:
      return "ru";
    case 222:
      return "th";
    default:
      return "";
  }
}

}  // namespace zel::gdi
