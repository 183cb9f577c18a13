/*
 * Keeps the planar picture of a text-mode agent's graphics modes in s.textMode.graphics.
 * setUpGraphics must run first: it makes the planes and an 8-bit index buffer and draws them
 * blank, and updates are ignored until then. updatePlane decodes a plane update with decodeCells,
 * turns only the changed byte range into indexes and redraws the rows it touches. applyPalette
 * replaces palette entries and redraws everything, repaintGraphics redraws the rows under a window
 * rectangle, and endGraphics frees the buffers.
 */
#include "remoteview/textmode/graphics_screen.h"

#include <algorithm>

#include "gdi/dib_io.h"
#include "remoteview/session/view_session.h"
#include "remoteview/textmode/cell_data.h"
#include "remoteview/textmode/text_screen.h"

namespace zel::remoteview::textmode {
namespace {

// Components are 6 bits wide. Multiplying by 4 puts them in byte range, so 63 becomes 252.
constexpr uint8_t kComponentScale = 4;
constexpr size_t kShortPaletteEntries = 16;

gdi::RgbQuad quadOf(gdi::ColorRef c) {
  return gdi::RgbQuad{gdi::blueOf(c), gdi::greenOf(c), gdi::redOf(c), 0};
}

// The colour mapping of a fresh mode: the sixteen standard colours, black
// and white for two colours.
void identityPalette(GraphicsScreen& g) {
  // Entries past the first sixteen start black.
  g.palette.fill(gdi::RgbQuad{});
  for (uint8_t i = 0; i < 16; ++i)
    g.palette[i] = quadOf(attributeColour(i));
  // A two-colour mode shows index 1 as attribute colour 15 instead of attribute colour 1.
  if (g.mode.colours == 2) g.palette[1] = quadOf(attributeColour(15));
}

// Turns plane bytes [first, end) into palette indexes.
void toPixels(GraphicsScreen& g, uint32_t first, uint32_t end) {
  const GraphicsMode& m = g.mode;
  // With 256 colours, plane 0 already holds one index byte per pixel.
  if (m.colours == 256) {
    std::copy(g.planes[0].begin() + first, g.planes[0].begin() + end, g.pixels.begin() + first);
    return;
  }
  // Each plane byte gives eight pixels, highest bit first, and plane p supplies bit p of the
  // index. For example bit 7 set in planes 0 and 2 of a 4-plane mode gives index 5 for the first
  // pixel.
  for (uint32_t o = first; o < end; ++o) {
    uint8_t* out = g.pixels.data() + size_t(o) * 8;
    for (uint32_t bit = 0; bit < 8; ++bit) {
      const uint32_t shift = 7 - bit;
      uint8_t index = 0;
      for (uint8_t p = 0; p < m.planes; ++p)
        index = uint8_t(index | (((g.planes[p][o] >> shift) & 1) << p));
      out[bit] = index;
    }
  }
}

// Draws picture rows [top, bottom) on the window at the view origin; `note`
// tells the host which window pixels changed (a repaint needs no telling).
void drawRows(ViewSession& s, int32_t top, int32_t bottom, bool note = true) {
  GraphicsScreen& g = s.textMode.graphics;
  ScreenState& screen = s.screen;
  if (!screen.windowDc || top >= bottom) return;
  gdi::BitmapInfo info;
  info.header.width = g.mode.width;
  // The negative height draws the rows top-down from row top. The palette goes as all 256 RGB
  // entries.
  info.header.height = -(bottom - top);
  info.header.bitCount = 8;
  info.header.colorsUsed = 256;
  info.colors.assign(g.palette.begin(), g.palette.end());
  const uint32_t rows = uint32_t(bottom - top);
  const size_t stride = size_t(g.mode.width);
  const std::span<const uint8_t> bits(g.pixels.data() + size_t(top) * stride, rows * stride);
  const gdi::Rect onWindow =
      gdi::Rect::fromSize(-screen.origin.x, top - screen.origin.y, g.mode.width, int32_t(rows));
  gdi::setDIBitsToDevice(*screen.windowDc, onWindow.left, onWindow.top, uint32_t(g.mode.width),
                         rows, 0, 0, 0, rows, bits, info, gdi::ColorUse::Rgb);
  if (note) screen.noteWindowDrawn(onWindow);
}

}  // namespace

std::optional<PaletteReply> parsePaletteReply(std::span<const uint8_t> reply) {
  PaletteReply out;
  // A short reply has 16 entries starting at byte 2. A reply of at least kLongPaletteReplyBytes
  // has its first index at byte 2 and kLongPaletteEntries entries from byte 3.
  size_t at = 2;
  size_t entries = kShortPaletteEntries;
  if (reply.size() >= kLongPaletteReplyBytes) {
    out.firstIndex = reply[2];
    at = 3;
    entries = kLongPaletteEntries;
  }
  // Too short a reply gives no palette at all.
  if (reply.size() < at + entries * 3) return std::nullopt;
  out.colours.reserve(entries);
  for (size_t e = 0; e < entries; ++e, at += 3) {
    const auto component = [&](size_t k) {
      return uint8_t((reply[at + k] & 0x3F) * kComponentScale);
    };
    // Each entry is sent as red, green, blue and stored in quad order, so blue is the third byte.
    out.colours.push_back(gdi::RgbQuad{component(2), component(1), component(0), 0});
  }
  return out;
}

uint32_t paletteRequestsFor(const GraphicsMode& mode) {
  // A 256-colour mode asks for four palette replies. A 16-colour mode above mode 7 asks for one,
  // and every other mode asks for none.
  if (mode.colours == 256) return 4;
  return mode.colours == 16 && mode.mode > 7 ? 1 : 0;
}

void setUpGraphics(ViewSession& s, const GraphicsMode& mode) {
  GraphicsScreen& g = s.textMode.graphics;
  freePlanes(s);
  // Graphics and the text screen are exclusive, so the text screen is switched off.
  s.textMode.screen.active = false;
  g.active = true;
  g.mode = mode;
  for (uint8_t p = 0; p < kMaxPlanes; ++p)
    g.planes[p].assign(p < mode.planes ? mode.planeBytes : 0, 0);
  g.pixels.assign(size_t(mode.width) * size_t(mode.height), 0);
  g.readPosition.fill(0);
  identityPalette(g);
  applyScreenSize(s, mode.width, mode.height, false);
  drawRows(s, 0, mode.height);
}

void endGraphics(ViewSession& s) {
  GraphicsScreen& g = s.textMode.graphics;
  g.active = false;
  for (auto& plane : g.planes)
    plane = {};
  g.pixels = {};
}

uint8_t planeToRequest(const GraphicsScreen& g) {
  // The plane with the lowest read position wins, and ties go to the lower plane number.
  uint8_t best = 0;
  for (uint8_t p = 1; p < g.mode.planes; ++p) {
    if (g.readPosition[p] < g.readPosition[best]) best = p;
  }
  return best;
}

size_t updatePlane(ViewSession& s, uint8_t plane, uint16_t offset, std::span<const uint8_t> data) {
  GraphicsScreen& g = s.textMode.graphics;
  if (!g.active || plane >= g.mode.planes) return 0;
  std::vector<uint8_t>& bytes = g.planes[plane];
  uint32_t first = UINT32_MAX;
  uint32_t last = 0;
  size_t changed = 0;
  decodeCells(data, CellForm::Bytes, offset, g.mode.planeBytes, [&](uint32_t at, uint16_t value) {
    // Bytes that already hold the value are skipped, so the redraw covers only the range that
    // changed.
    if (bytes[at] == uint8_t(value)) return;
    bytes[at] = uint8_t(value);
    first = std::min(first, at);
    last = std::max(last, at);
    ++changed;
  });
  if (changed == 0) return 0;
  toPixels(g, first, last + 1);
  const uint32_t perRow = shared::planeRowBytes(g.mode);
  // The rows come from byte offsets. For example 80 bytes per row with changes from 160 to 250
  // redraw rows 2 and 3.
  drawRows(s, int32_t(first / perRow), int32_t(last / perRow) + 1);
  return changed;
}

void applyPalette(ViewSession& s, const PaletteReply& reply) {
  GraphicsScreen& g = s.textMode.graphics;
  if (!g.active) return;
  // The reply's form is judged by its entry count. A reply that does not suit the mode's colour
  // count is traced and ignored.
  const bool long64 = reply.colours.size() == kLongPaletteEntries;
  if (!long64 && g.mode.colours > kShortPaletteEntries) {
    s.trace(1, "Number of colors is too great %d.", int(g.mode.colours));
    return;
  }
  if (long64 && g.mode.colours < 256) {
    s.trace(1, "Received more than %d colors.", int(g.mode.colours));
    return;
  }
  // Entries stop at the end of the 256-entry palette, whatever firstIndex is.
  for (size_t e = 0; e < reply.colours.size() && reply.firstIndex + e < g.palette.size(); ++e)
    g.palette[reply.firstIndex + e] = reply.colours[e];
  drawRows(s, 0, g.mode.height);
}

void repaintGraphics(ViewSession& s, const gdi::Rect& r) {
  const GraphicsScreen& g = s.textMode.graphics;
  if (!g.active) return;
  // Window rows become picture rows by adding the view origin, and are clamped to the picture.
  // These redraws are not reported as window changes.
  const int32_t top = std::clamp<int32_t>(r.top + s.screen.origin.y, 0, g.mode.height);
  const int32_t bottom = std::clamp<int32_t>(r.bottom + s.screen.origin.y, top, g.mode.height);
  drawRows(s, top, bottom, false);
}

}  // namespace zel::remoteview::textmode
