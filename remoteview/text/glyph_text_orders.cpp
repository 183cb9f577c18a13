// Glyph text (170 with explicit advances, 171 with the glyphs' own): strings
// of glyph handles drawn with a glyph font on the offscreen bitmap, then
// copied to the window. Monochrome glyphs are gathered in a scratch bitmap
// and put on the picture with at most two transfers; coverage glyphs are
// blended into a copy of the clip rectangle.
#include <algorithm>
#include <cstring>

#include "gdi/blit.h"
#include "gdi/fill.h"
#include "gdi/mono_rows.h"
#include "gdi/rop3.h"
#include "remoteview/session/view_session.h"
#include "remoteview/text/glyph_composition.h"
#include "remoteview/text/glyph_scratch.h"

namespace zel::remoteview {
namespace {

// Both option bits are read from the u16 at byte 16. The opaque bit fills the clip box with the
// background colour before the glyphs are drawn.
constexpr uint16_t kOptionOpaque = 0x02;
// Each handle takes two bytes instead of one.
constexpr uint16_t kOptionWideHandles = 0x10;

// The handles of the order and, for 170, the advances; only those present.
class GlyphString {
 public:
  // The glyph count is at byte 14, and the handles start at byte 34. The count is cut to the bytes
  // present. For example 10 wide handles with advances and 30 bytes after byte 34 give min(30 / 4,
  // 10 / 2) = 5 glyphs, with advances at 34 + 20 = 54.
  explicit GlyphString(const OrderBytes& o)
      : o_(o),
        wide_((o.u16(16) & kOptionWideHandles) != 0),
        advances_(o.u8(0) == CMD_GLYPH_TEXT_DX) {
    const size_t n = o.u16(14);
    const size_t handleBytes = wide_ ? 2 : 1;
    const size_t perGlyph = handleBytes + (advances_ ? 2 : 0);
    count_ = std::min(n, o.from(34).size() / perGlyph);
    // The advances follow all n declared handles, even when fewer handles are present.
    advanceAt_ = 34 + n * handleBytes;
    if (advances_) count_ = std::min(count_, o.from(advanceAt_).size() / 2);
  }
  size_t size() const { return count_; }
  bool explicitAdvances() const { return advances_; }
  uint32_t handle(size_t k) const { return wide_ ? o_.u16(34 + 2 * k) : o_.u8(34 + k); }
  int32_t advance(size_t k) const { return o_.i16(advanceAt_ + 2 * k); }

 private:
  const OrderBytes& o_;
  bool wide_, advances_;
  size_t count_ = 0;
  size_t advanceAt_ = 0;
};

// The entry a handle names: handles beyond the table and glyph numbers
// beyond the font's count are replaced by 0 (and traced when asked).
const GlyphEntry* lookUp(ViewSession& s, const GlyphFontSlot& f, uint32_t handle, bool trace) {
  // A handle past the table is read as handle 0.
  if (handle >= f.handles.size()) {
    if (trace) s.trace(2, "illegal index : %d/%d", int(handle), int(f.handles.size()));
    handle = 0;
  }
  // An empty table reads as glyph 0. A number past the declared count also becomes 0.
  uint32_t number = f.handles.empty() ? 0 : f.handles[handle];
  if (number >= f.glyphCount) {
    if (trace) s.trace(2, "illegal char : %d/%d", int(number), int(f.glyphCount));
    number = 0;
  }
  // The result is null when that glyph has not been received yet.
  return number < f.entries.size() ? &f.entries[number] : nullptr;
}

// Calls place(entry, x, k) for each glyph from `x`, advancing as the order
// says, until x passes `right`.
template <typename Place>
void walk(ViewSession& s, const GlyphFontSlot& f, const GlyphString& text, int32_t x, int32_t right,
          bool trace, Place&& place) {
  // The glyph at x is placed first, and then x advances. The walk stops once x is past right.
  for (size_t k = 0; k < text.size() && x <= right; ++k) {
    const GlyphEntry* e = lookUp(s, f, text.handle(k), trace);
    place(e, x, k);
    // An explicit advance comes from the order. Otherwise the entry's own advance is used, or 0
    // for a missing entry.
    const int32_t advance = text.explicitAdvances() ? text.advance(k) : (e ? e->advance : 0);
    x = gdi::Rect::clamp32(int64_t(x) + advance);
  }
}

void clearColumns(gdi::Surface& mono, const gdi::Rect& columns, int32_t rows) {
  // Whole bytes covering columns left to right - 1 are zeroed. For example left 10 and right 30
  // clear bytes 1 to 3 of each row.
  const int32_t first = columns.left >> 3, last = (columns.right - 1) >> 3;
  for (int32_t y = 0; y < rows; ++y)
    std::memset(mono.row(y) + first, 0, size_t(last - first + 1));
}

// Gathers the glyphs in the scratch bitmap and puts them on `dc` (clipped to
// `box`) in the colours of the text.
void drawMonochrome(ViewSession& s, const GlyphFontSlot& f, const GlyphString& text,
                    gdi::DeviceContext& dc, const gdi::Rect& box, gdi::Point at, bool opaque,
                    gdi::ColorRef bk, gdi::ColorRef fore, TextShade shade) {
  // The scratch bitmap is as wide as the target surface, so both share x coordinates, and glyphs
  // are gathered in scratch rows 0 to cellHeight.
  gdi::DeviceContext* scratchDc = scratchMonochrome(s, dc.surface().width(), f.cellHeight);
  if (!scratchDc || !f.strip) return;
  gdi::Surface& scratch = scratchDc->surface();
  const gdi::Surface& strip = *f.strip;
  clearColumns(scratch, box, f.cellHeight);
  const gdi::Rect band{box.left, 0, box.right, f.cellHeight};
  int32_t end = at.x;
  const GlyphEntry* previous = nullptr;
  walk(s, f, text, at.x, box.right, true, [&](const GlyphEntry* e, int32_t x, size_t k) {
    if (!e) return;
    // Glyphs that may overlap the one before are ORed in (0xEE, source OR destination). These are
    // every glyph after the first with explicit advances, or one that follows a glyph whose
    // advance is less than its width. Others are copied (0xCC).
    const bool overlay =
        k > 0 && (text.explicitAdvances() || (previous && previous->advance < previous->width));
    previous = e;
    // The end tracks the right edge of the last glyph walked, including glyphs that are unstored
    // or outside the box.
    end = gdi::Rect::clamp32(int64_t(x) + e->width);
    if (!e->stored || int64_t(x) + e->width <= band.left || x >= band.right) return;
    // The shift maps the glyph's strip position (e->x, e->y) onto (x, 0) in the scratch bitmap.
    const int64_t dx = int64_t(x) - e->x, dy = -int64_t(e->y);
    const gdi::Rect r = gdi::Rect::fromSize(x, 0, e->width, f.cellHeight)
                            .intersect(band)
                            .intersect(strip.bounds().offset(int32_t(dx), int32_t(dy)));
    if (r.empty()) return;
    gdi::monoTransfer(scratch, r, &strip, dx, dy, overlay ? 0xEE : 0xCC, nullptr);
  });
  // The transfers span from at.x to the last glyph's right edge. Nothing is drawn when that span
  // is empty.
  const int32_t width = end - at.x;
  if (width <= 0) return;
  // Each transfer from glyphTransfers sets its own text and background colours and raster
  // operation on the target.
  for (const GlyphTransfer& t : glyphTransfers(opaque, bk, fore, shade)) {
    dc.setTextColor(t.zeros);
    dc.setBkColor(t.ones);
    gdi::bitBlt(dc, at.x, at.y, width, f.cellHeight, scratchDc, at.x, 0, t.rop);
  }
}

// Blends coverage glyphs into a copy of `box` and puts the copy back.
void drawCoverage(ViewSession& s, const GlyphFontSlot& f, const GlyphString& text,
                  gdi::DeviceContext& dc, const gdi::Rect& box, gdi::Point at, gdi::ColorRef rgb) {
  const int32_t w = int32_t(box.width()), h = int32_t(box.height());
  gdi::DeviceContext* sectionDc = scratchSection(s, w, h);
  if (!sectionDc) return;
  gdi::Surface& section = sectionDc->surface();
  // The section starts as a copy of the box's current pixels, so the glyphs blend over the
  // existing picture.
  gdi::bitBlt(*sectionDc, 0, 0, w, h, &dc, box.left, box.top, gdi::kSrcCopy);
  const uint32_t red = gdi::redOf(rgb), green = gdi::greenOf(rgb), blue = gdi::blueOf(rgb);
  walk(s, f, text, at.x, box.right, false, [&](const GlyphEntry* e, int32_t x, size_t) {
    if (!e || !e->stored) return;
    const int64_t left = int64_t(x) - box.left, top = int64_t(at.y) - box.top;
    // Coverage is 4 bits per pixel with the high nibble first, so a glyph 5 wide uses 3 bytes per
    // row.
    const size_t rowBytes = (size_t(e->width) + 1) / 2;
    // Columns and rows are clipped to the section, which covers only the box.
    const int64_t c0 = std::max<int64_t>(0, -left), c1 = std::min<int64_t>(e->width, w - left);
    const int64_t r0 = std::max<int64_t>(0, -top), r1 = std::min<int64_t>(f.cellHeight, h - top);
    for (int64_t r = r0; r < r1; ++r) {
      const uint8_t* cov = e->coverage.data() + size_t(r) * rowBytes;
      uint32_t* px = section.row32(int32_t(top + r)) + left;
      for (int64_t c = c0; c < c1; ++c) {
        const uint32_t v = (c & 1) ? cov[c >> 1] & 0x0F : cov[c >> 1] >> 4;
        if (v == 0) continue;
        const uint32_t old = px[c];
        // Each channel takes v/16 of the text colour. For example v 8, old blue 200 and text blue
        // 0 give 200 * 8 / 16 + 0 = 100. The top byte of the pixel is kept.
        const uint32_t b = (old & 0xFF) * (16 - v) / 16 + blue * v / 16;
        const uint32_t g = ((old >> 8) & 0xFF) * (16 - v) / 16 + green * v / 16;
        const uint32_t rr = ((old >> 16) & 0xFF) * (16 - v) / 16 + red * v / 16;
        px[c] = (old & 0xFF000000u) | (rr << 16) | (g << 8) | b;
      }
    }
  });
  gdi::bitBlt(dc, box.left, box.top, w, h, sectionDc, 0, 0, gdi::kSrcCopy);
}

int64_t glyphText(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint8_t slot = o.u8(1);
  // Slots past kGlyphFontSlots and fonts without tables are ignored.
  if (slot >= kGlyphFontSlots) return 0;
  GlyphFontSlot& f = s.glyphFonts.fonts[slot];
  if (!f.inUse || !f.tables) {
    s.trace(1, "Bad font!  No CGE\n");
    return 0;
  }
  ScreenState& screen = s.screen;
  // The offscreen bitmap; without one the text goes straight to the window.
  gdi::DeviceContext* target =
      screen.offscreenDc ? screen.offscreenDc.get() : screen.windowDc.get();
  if (!target) return 0;
  // On the window, order coordinates lose the view origin. On the offscreen bitmap they are used
  // as they are.
  const gdi::Point shift = screen.offscreenDc ? gdi::Point{} : screen.origin;
  const gdi::Point at{o.i16(2) - shift.x, o.i16(4) - shift.y};
  const int16_t cl = o.i16(6), ct = o.i16(8), cr = o.i16(10), cb = o.i16(12);
  gdi::Rect box = target->surface().bounds();
  // A clip with left and right both -1 means the whole target surface.
  if (!(cl == -1 && cr == -1))
    box = box.intersect(gdi::Rect{cl, ct, cr, cb}.offset(-shift.x, -shift.y));
  if (box.empty()) return 0;
  const uint16_t options = o.u16(16);
  // The opaque mode (i16 at byte 18 equal to 2) only changes the monochrome transfers, while the
  // opaque option bit fills the box.
  const bool opaque = o.i16(18) == 2;
  const gdi::ColorRef bk = s.colour.translate(o.u32(26));
  const gdi::ColorRef fore = s.colour.translate(o.u32(30));
  gdi::ColorRef rgb = fore;
  // A translated foreground whose top byte is 0x01 names a palette entry by its low byte. That
  // entry's colour becomes the RGB used for the shade and for coverage blending.
  if ((fore >> 24) == 0x01) rgb = s.colour.entryColour(fore & 0xFF);
  rgb &= 0xFFFFFF;
  const TextShade shade = shadeOf(rgb);
  const GlyphString text(o);
  {
    // The saved context restores the clip when this block ends, before the copy to the window.
    SavedDc saved(*target);
    target->setClip(box);
    if (options & kOptionOpaque) {
      GlyphScratch& g = s.glyphFonts.scratch;
      // The fill brush is cached and remade only when the background colour changes.
      if (!g.fill || g.fillColour != bk) {
        g.fill = gdi::Brush::solid(bk);
        g.fillColour = bk;
      }
      gdi::fillRect(*target, box, *g.fill);
    }
    if (f.held) {
      drawCoverage(s, f, text, *target, box, at, rgb);
    } else {
      drawMonochrome(s, f, text, *target, box, at, opaque, bk, fore, shade);
    }
  }
  // Text drawn straight onto the window only needs noting. Offscreen text is copied to the window
  // at the box shifted by the view origin.
  if (target == screen.windowDc.get()) {
    screen.noteWindowDrawn(box);
  } else if (screen.windowDc) {
    const gdi::Rect shown = box.offset(-screen.origin.x, -screen.origin.y);
    gdi::bitBlt(*screen.windowDc, shown.left, shown.top, int32_t(box.width()),
                int32_t(box.height()), target, box.left, box.top, gdi::kSrcCopy);
    screen.noteWindowDrawn(shown);
  }
  return 0;
}

}  // namespace

void registerGlyphTextOrders(HandlerTable& table) {
  // Both order codes share one handler. GlyphString tells them apart by the order's first byte.
  table.set(CMD_GLYPH_TEXT_DX, glyphText);
  table.set(CMD_GLYPH_TEXT, glyphText);
}

}  // namespace zel::remoteview
