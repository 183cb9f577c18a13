// How gathered monochrome glyphs (1 bits where a glyph has ink) are put on
// the picture: opaque text in one copy, 0 bits becoming the background and
// 1 bits the text colour; transparent text by an AND that makes the glyph
// pixels black and an OR that gives them the text colour. White text needs
// no AND, black text no OR.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gdi/color.h"
#include "gdi/rop3.h"

namespace zel::remoteview {

enum class TextShade { Black, White, Other };

// The shade of an RGB text colour.
inline TextShade shadeOf(gdi::ColorRef rgb) {
  rgb &= 0xFFFFFF;
  if (rgb == 0) return TextShade::Black;
  return rgb == 0xFFFFFF ? TextShade::White : TextShade::Other;
}

// One transfer from the monochrome scratch bitmap: the colours its 0 and 1
// bits take on the picture, and the raster operation.
struct GlyphTransfer {
  gdi::ColorRef zeros = 0;
  gdi::ColorRef ones = 0;
  uint32_t rop = 0;
};

// At most two transfers, in order.
struct GlyphTransfers {
  std::array<GlyphTransfer, 2> items{};
  size_t count = 0;
  void add(const GlyphTransfer& t) { items[count++] = t; }
  const GlyphTransfer* begin() const { return items.data(); }
  const GlyphTransfer* end() const { return items.data() + count; }
};

inline GlyphTransfers glyphTransfers(bool opaque, gdi::ColorRef bk, gdi::ColorRef fore,
                                     TextShade shade) {
  constexpr gdi::ColorRef kWhite = gdi::rgb(255, 255, 255), kBlack = gdi::rgb(0, 0, 0);
  GlyphTransfers out;
  if (opaque) {
    out.add(GlyphTransfer{bk, fore, gdi::kSrcCopy});
    return out;
  }
  if (shade != TextShade::White) out.add(GlyphTransfer{kWhite, kBlack, gdi::kSrcAnd});
  if (shade != TextShade::Black) out.add(GlyphTransfer{kBlack, fore, gdi::kSrcPaint});
  return out;
}

}  // namespace zel::remoteview
