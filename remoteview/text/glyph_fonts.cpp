/*
 * Stores the glyphs of each declared glyph font so that glyph text orders can draw them later.
 * declareGlyphFont resets a slot, lays out a monochrome strip and charges its handle and entry
 * tables to the session's cache budget. addGlyph then takes glyphs in arrival order: it maps each
 * handle to the next glyph number, and either copies monochrome rows into the strip at (nextX,
 * nextY) or, for held fonts, keeps the coverage bytes in the entry itself. makeStripRoom and
 * resizeStrip grow the strip and charge its bitmap to the same budget, and release gives every
 * charged byte back.
 */
#include "remoteview/text/glyph_fonts.h"

#include <algorithm>
#include <cstring>

#include "gdi/mono_rows.h"
#include "gdi/rop3.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

// Each table slot is charged as one u16 handle plus one GlyphEntry, both at declaration and when
// the handle table grows.
constexpr uint64_t kEntryBytes = sizeof(GlyphEntry);

// Monochrome rows are padded to 32 bits, so a glyph 33 wide and 10 tall costs (64 / 32) * 4 = 8
// bytes per row, or 80 bytes.
uint64_t monoBytes(int64_t width, int64_t height) {
  return uint64_t((width + 31) / 32 * 4) * uint64_t(height);
}

void traceNoTables(ViewSession& s, bool handles) {
  if (handles) {
    s.trace(1, "Unable to allocate glyph index memory");
  } else {
    s.trace(1, "Unable to allocate CLIENT_GLYPH_ENTRY memory");
    s.trace(1, "!!!!!!!!! Unable to allocate CLIENT_GLYPH_ENTRY memory\n");
  }
}

// Gives the strip the layout width x height, keeping its picture. The bitmap
// behind it grows by doubling, so that a strip widened glyph by glyph is
// copied only a few times.
bool resizeStrip(ViewSession& s, GlyphFontSlot& f, int64_t width, int64_t height) {
  // Non-positive sizes and sides above kMaxStripSide are refused before anything changes, so on
  // failure the slot keeps its old strip and layout.
  if (width > kMaxStripSide || height > kMaxStripSide || width <= 0 || height <= 0) return false;
  // When the bitmap already covers the new layout, only the layout changes and no pixels are
  // copied.
  if (f.strip && width <= f.strip->width() && height <= f.strip->height()) {
    f.stripWidth = int32_t(width);
    f.stripHeight = int32_t(height);
    return true;
  }
  const int64_t oldW = f.strip ? f.strip->width() : 0, oldH = f.strip ? f.strip->height() : 0;
  // A side that grows is at least doubled, up to kMaxStripSide. For example an old width of 60
  // asked to become 66 gets a 120-wide bitmap, and a side that does not grow keeps its old size.
  const int64_t roomyW =
      width > oldW ? std::min<int64_t>(std::max(width, 2 * oldW), kMaxStripSide) : oldW;
  const int64_t roomyH =
      height > oldH ? std::min<int64_t>(std::max(height, 2 * oldH), kMaxStripSide) : oldH;
  BudgetedBytes bytes;
  int64_t w = roomyW, h = roomyH;
  // The doubled size is tried first. If the budget refuses it, the exact size max(requested, old)
  // is tried, and only a refusal of that too fails the resize.
  if (!bytes.acquire(s.caches.budget, monoBytes(w, h))) {
    w = std::max(width, oldW);
    h = std::max(height, oldH);
    if (!bytes.acquire(s.caches.budget, monoBytes(w, h))) return false;
  }
  auto bitmap = gdi::Surface::createMonochrome(int32_t(w), int32_t(h));
  if (!bitmap) return false;
  // The new bitmap is at least as wide and tall as the old one, so every old row fits. Each row
  // copies the smaller of the two strides.
  if (f.strip) {
    const size_t rowBytes = std::min(f.strip->stride(), bitmap->stride());
    for (int32_t y = 0; y < f.strip->height(); ++y)
      std::memcpy(bitmap->row(y), f.strip->row(y), rowBytes);
  }
  // The strip's budget charge is moved to the new size through stripBytes before the temporary
  // reservation is given back.
  f.strip = std::move(bitmap);
  f.stripBytes.release();
  f.stripBytes.acquire(s.caches.budget, monoBytes(w, h));
  bytes.release();
  // The layout can be smaller than the bitmap. Later room checks use stripWidth and stripHeight,
  // not the bitmap's size.
  f.stripWidth = int32_t(width);
  f.stripHeight = int32_t(height);
  return true;
}

// Copies a glyph's rows (padded to 16 bits, first pixel in the high bit)
// into the strip at the next place.
void storeMonochrome(GlyphFontSlot& f, const GlyphPicture& g, uint32_t rowBytes) {
  // The glyph is cut to the layout width that is left after nextX, and nothing is stored when no
  // width remains.
  const int32_t width = std::min<int32_t>(g.width, f.stripWidth - f.nextX);
  if (!f.strip || width <= 0) return;
  auto picture = gdi::Surface::createMonochrome(width, f.cellHeight);
  if (!picture) return;
  // Each of the cellHeight rows copies at most rowBytes. Rows missing from the image become empty
  // spans instead of reads past its end.
  const size_t copy = std::min<size_t>(rowBytes, picture->stride());
  for (int32_t y = 0; y < f.cellHeight; ++y) {
    const auto row = g.image.subspan(std::min<size_t>(g.image.size(), size_t(y) * rowBytes));
    copyInto(picture->row(y), copy, row.first(std::min(row.size(), copy)));
  }
  const gdi::Rect to = gdi::Rect::fromSize(f.nextX, f.nextY, width, f.cellHeight);
  // The glyph is stored only when its whole target rectangle lies inside the strip bitmap.
  if (to.intersect(f.strip->bounds()) != to) return;
  gdi::monoTransfer(*f.strip, to, picture.get(), f.nextX, f.nextY, gdi::ropIndex(gdi::kSrcCopy),
                    nullptr);
}

}  // namespace

// A share binds to the first budget it takes from and then refuses every other budget. held_ sums
// all the takes, so releaseAll gives them back in one call.
bool BudgetShare::take(CacheBudget& budget, uint64_t bytes) {
  if (budget_ && budget_ != &budget) return false;
  if (!budget.take(bytes)) return false;
  budget_ = &budget;
  held_ += bytes;
  return true;
}

void BudgetShare::releaseAll() {
  if (budget_) budget_->give(held_);
  budget_ = nullptr;
  held_ = 0;
}

// Clearing inUse and tables makes addGlyph and glyphText ignore the slot until it is declared
// again.
void GlyphFontSlot::release() {
  inUse = held = false;
  cellWidth = cellHeight = glyphCount = 0;
  growable = 0;
  stripWidth = stripHeight = nextX = nextY = 0;
  strip.reset();
  stripBytes.release();
  tables = false;
  handles = {};
  entries = {};
  received = 0;
  tableBytes.releaseAll();
}

void GlyphScratch::release() {
  monoDc.reset();
  stripDc.reset();
  minMonoHeight = 0;
  monoBytes.release();
  sectionDc.reset();
  sectionWidth = sectionHeight = 0;
  oversized = 0;
  sectionBytes.release();
  fill.reset();
}

void GlyphFontTable::release() {
  for (GlyphFontSlot& font : fonts)
    font.release();
  scratch.release();
}

void declareGlyphFont(ViewSession& s, GlyphFontSlot& f, const GlyphFontDeclaration& d) {
  // Releasing first gives back the strip and table bytes of the slot's previous declaration before
  // the new ones are charged.
  f.release();
  f.cellWidth = d.cellWidth;
  f.cellHeight = d.cellHeight;
  f.glyphCount = d.glyphCount;
  f.growable = d.growable;
  f.held = d.held;
  f.inUse = true;
  // The strip starts six cells wide and one cell tall. For example cellWidth 10 gives a 60 x
  // cellHeight layout.
  f.stripWidth = 6 * int32_t(d.cellWidth);
  f.stripHeight = d.cellHeight;
  // Held fonts keep coverage in each entry, so they never get a strip.
  if (!f.held && !resizeStrip(s, f, f.stripWidth, f.stripHeight)) {
    // No strip yet: the first glyph that needs room tries again.
    f.stripWidth = 6 * int32_t(d.cellWidth);
  }
  // A growable font starts at kGlyphTableStep handles. Any other font gets its glyph count, capped
  // at kFixedGlyphTable.
  const uint32_t capacity =
      d.growable ? kGlyphTableStep : std::min<uint32_t>(d.glyphCount, kFixedGlyphTable);
  // When the tables cannot be charged, tables stays false. The slot is then in use but takes no
  // glyphs, and glyph text orders that name it are traced and skipped.
  if (!f.tableBytes.take(s.caches.budget, capacity * (sizeof(uint16_t) + kEntryBytes))) {
    traceNoTables(s, true);
    return;
  }
  f.handles.assign(capacity, 0);
  f.entries.reserve(capacity);
  f.tables = true;
  GlyphScratch& scratch = s.glyphFonts.scratch;
  // The shared monochrome scratch height only rises here, so it stays tall enough for the tallest
  // font declared since the scratch was last released.
  scratch.minMonoHeight = std::max<int32_t>(scratch.minMonoHeight, d.cellHeight);
}

bool makeStripRoom(ViewSession& s, GlyphFontSlot& f, int32_t width) {
  if (f.strip && f.stripWidth - f.nextX >= width) return true;
  // There is no bitmap yet, as after a failed declaration, but the layout has room, so the strip
  // is made at its layout size.
  if (!f.strip && f.stripWidth - f.nextX >= width) {
    return resizeStrip(s, f, f.stripWidth, f.stripHeight);
  }
  // Cell is at least 1, so a new row always moves nextY forward even for a zero-height font.
  const int64_t cell = std::max<int64_t>(f.cellHeight, 1);
  if (f.nextY == 0) {
    // A one-row strip widens by six cells or by the shortfall, whichever is larger. For example
    // cellWidth 8, stripWidth 48, nextX 44 and a 10-wide glyph give max(48, 6) = 48, so the strip
    // becomes 96 wide.
    const int64_t grow =
        std::max<int64_t>(6 * int64_t(f.cellWidth), width - (f.stripWidth - f.nextX));
    if (resizeStrip(s, f, f.stripWidth + grow, f.stripHeight)) return true;
    // When widening fails, the strip becomes two cells tall and placement restarts at the start of
    // the second row.
    if (!resizeStrip(s, f, f.stripWidth, 2 * cell)) return false;
    f.nextX = 0;
    f.nextY = int32_t(cell);
    return true;
  }
  // A strip that already has several rows gains one more cell of height, and the glyph goes at its
  // left edge.
  if (!resizeStrip(s, f, f.stripWidth, int64_t(f.stripHeight) + cell)) return false;
  f.nextX = 0;
  f.nextY += int32_t(cell);
  return true;
}

bool growHandleTable(ViewSession& s, GlyphFontSlot& f, uint32_t handle) {
  const uint32_t capacity = uint32_t(f.handles.size());
  if (handle < capacity) return true;
  // The table grows to 32 entries beyond the handle.
  const uint32_t more = handle - capacity + kGlyphTableStep;
  // The added slots are charged like the ones made at declaration. A refusal leaves the table
  // unchanged.
  if (!f.tableBytes.take(s.caches.budget, more * (sizeof(uint16_t) + kEntryBytes))) {
    traceNoTables(s, true);
    return false;
  }
  f.handles.resize(capacity + more, 0);
  return true;
}

void addGlyph(ViewSession& s, GlyphFontSlot& f, int slot, const GlyphPicture& g) {
  if (!f.inUse || !f.tables) return;
  // Glyph numbers are given in arrival order, so the n-th glyph received becomes entry n.
  const uint32_t number = f.received;
  // Glyphs beyond the declared count are traced and dropped without advancing received.
  if (number >= f.glyphCount) {
    s.trace(1, "Font %d, Unexpected glyph: %d", slot, int(number));
    return;
  }
  // Room is made before the handle is recorded. Held fonts need no strip room.
  const bool room = f.held || makeStripRoom(s, f, g.width);
  // If the handle table cannot grow, the glyph is dropped and received stays the same, so the next
  // glyph reuses this number.
  if (!growHandleTable(s, f, g.handle)) return;
  f.handles[g.handle] = uint16_t(number);
  // The entry records the strip position where the glyph is placed, before nextX moves past it.
  GlyphEntry entry{f.nextX, f.nextY, g.width, g.advance, {}, false};
  const uint32_t rowBytes = glyphRowBytes(f, g.width);
  if (f.held) {
    // A held glyph's coverage is charged to tableBytes. When the budget refuses it, the entry is
    // kept with stored false, and drawing skips it.
    const uint64_t bytes = uint64_t(f.cellHeight) * rowBytes;
    if (f.tableBytes.take(s.caches.budget, bytes)) {
      entry.coverage.assign(size_t(bytes), 0);
      copyInto(entry.coverage.data(), entry.coverage.size(), g.image);
      entry.stored = true;
    }
  } else if (room) {
    // A glyph is copied only when room was made. Otherwise its entry stays unstored.
    storeMonochrome(f, g, rowBytes);
    entry.stored = f.strip != nullptr;
  }
  f.entries.push_back(std::move(entry));
  // Only monochrome fonts advance along the strip. Held glyphs have no strip position.
  if (!f.held) f.nextX += g.width;
  ++f.received;
}

}  // namespace zel::remoteview
