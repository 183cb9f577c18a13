// Font slots (107): a logical font from the order's attributes and face
// name, made from the console's fonts. On the Japanese code page the face
// name is first matched against the installed families as that code page's
// font system does; a font that cannot be made is tried once more with a
// fallback face.
#include <string>
#include <vector>

#include "gdi/charset.h"
#include "gdi/font.h"
#include "platform/texts/utf8.h"
#include "platform/texts/wide_string.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

constexpr size_t kFaceBytes = 31;

// The character set whose code page an ANSI code page is.
uint8_t charSetOfCodePage(int codePage) {
  switch (codePage) {
    case 932:
      return gdi::kShiftJisCharSet;
    case 936:
      return 134;
    case 949:
      return 129;
    case 950:
      return 136;
    default:
      return gdi::kAnsiCharSet;
  }
}

// The face name of the order, read in the console's ANSI code page.
std::string faceName(const OrderBytes& o, int codePage) {
  auto bytes = o.from(20);
  size_t n = 0;
  while (n < bytes.size() && n < kFaceBytes && bytes[n] != 0)
    ++n;
  std::string face;
  for (const gdi::DecodedChar& c : gdi::decodeText(charSetOfCodePage(codePage), bytes.first(n)))
    texts::appendCodePoint(face, c.code);
  return face;
}

uint8_t systemCharSet() {
  auto font = gdi::stockFont(gdi::StockFont::System);
  return font ? font->metrics().charSet : gdi::kAnsiCharSet;
}

// The face rules of code page 932: a family whose name differs from the
// requested one only in its first character lends that character and its
// character set; the same family under another character set turns a
// requested set of 1 or 3..254 into 128. A face that is not installed is
// dropped (and a symbol set becomes the system font's set).
void applyJapaneseFaceRules(gdi::LogFont& lf, const std::vector<gdi::FontFamily>& families) {
  std::u16string want = texts::utf8ToUtf16(lf.faceName);
  if (!want.empty()) {
    for (const gdi::FontFamily& family : families) {
      const std::u16string have = texts::utf8ToUtf16(family.name);
      if (have.empty() || have.compare(1, std::u16string::npos, want, 1) != 0) continue;
      if (have[0] != want[0]) {
        want[0] = have[0];
        lf.charSet = family.charSet;
      } else if (family.charSet != lf.charSet &&
                 (lf.charSet == gdi::kDefaultCharSet || (lf.charSet >= 3 && lf.charSet <= 254))) {
        lf.charSet = gdi::kShiftJisCharSet;
      }
    }
    lf.faceName = texts::utf16ToUtf8(want);
  }
  if (!gdi::fontFamilyInstalled(families, lf.faceName)) {
    lf.faceName.clear();
    if (lf.charSet == gdi::kSymbolCharSet) lf.charSet = systemCharSet();
  }
}

int64_t createFont(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint8_t number = o.u8(1);
  if (number >= kFontSlots) return 0;
  FontSlot& slot = s.fonts.entries[number];
  slot = FontSlot{};
  gdi::LogFont lf;
  lf.height = o.i16(2);
  lf.width = o.i16(4);
  lf.escapement = o.i16(6);
  lf.orientation = o.i16(8);
  lf.weight = o.i16(10);
  lf.italic = o.u8(12);
  lf.underline = o.u8(13);
  lf.strikeOut = o.u8(14);
  lf.charSet = o.u8(15);
  lf.outPrecision = o.u8(16);
  lf.clipPrecision = o.u8(17);
  lf.quality = o.u8(18);
  lf.pitchAndFamily = o.u8(19);
  lf.faceName = faceName(o, s.fonts.ansiCodePage);
  const bool japanese = s.fonts.ansiCodePage == 932;
  if (japanese) applyJapaneseFaceRules(lf, s.fonts.families());
  auto font = gdi::Font::create(lf);
  if (!font) {
    if (japanese) {
      auto oem = gdi::stockFont(gdi::StockFont::OemFixed);
      lf.faceName = oem ? oem->faceName() : std::string();
      lf.charSet = systemCharSet();
    } else {
      lf.faceName.clear();
    }
    font = gdi::Font::create(lf);
  }
  if (!font) {
    s.trace(1, "Failed to create the specified font");
    return 0;
  }
  s.trace(2, "Select \"%s\" font (%d,%02X)", font->faceName().c_str(), int(lf.charSet),
          unsigned(lf.pitchAndFamily));
  slot.font = std::move(font);
  slot.logFont = std::move(lf);
  return 0;
}

}  // namespace

void registerFontOrders(HandlerTable& table) {
  table.set(CMD_FONT, createFont);
}

}  // namespace zel::remoteview
