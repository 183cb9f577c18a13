/*
 * Provides the two scratch device contexts that glyph text draws through, kept in the session's
 * GlyphScratch and charged to its cache budget. The monochrome context is rebuilt only when it is
 * too small, and its height is raised to the tallest declared glyph font. The 32-bit section is
 * rebuilt when it is too small or after a run of strings much smaller than it. An old bitmap and
 * its charge are always dropped before a replacement is made, and both contexts select the memory
 * context's palette.
 */
#include "remoteview/text/glyph_scratch.h"

#include <algorithm>

#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

// A section counts as oversized when it holds more than four times the
// pixels a string needs (and more than a small one would).
constexpr int64_t kOversizeFactor = 4;
// Sections of at most 64 * 64 pixels never count as oversized, however small the string.
constexpr int64_t kSmallSection = 64 * 64;
constexpr int kOversizedStrings = 20;

// Each scratch bitmap gets its own context on the screen's display, using the palette of the
// screen's memory context.
std::unique_ptr<gdi::DeviceContext> contextFor(ViewSession& s,
                                               std::shared_ptr<gdi::Surface> bitmap) {
  auto dc = std::make_unique<gdi::DeviceContext>(s.screen.display);
  dc->selectPalette(s.screen.memoryDc->palette());
  dc->selectBitmap(std::move(bitmap));
  return dc;
}

}  // namespace

gdi::DeviceContext* scratchMonochrome(ViewSession& s, int32_t width, int32_t height) {
  GlyphScratch& g = s.glyphFonts.scratch;
  // Raising the height to minMonoHeight lets one bitmap serve every declared font.
  height = std::max(height, g.minMonoHeight);
  if (width <= 0 || height <= 0) return nullptr;
  // A bitmap at least as large as asked is reused. Otherwise the old bitmap is dropped first, so
  // the old and new are never charged at once.
  if (g.monoDc && g.monoDc->surface().width() >= width && g.monoDc->surface().height() >= height) {
    return g.monoDc.get();
  }
  g.monoDc.reset();
  g.monoBytes.release();
  // The charge uses 32-bit row padding. A width of 800 costs 100 bytes per row.
  if (!g.monoBytes.acquire(s.caches.budget, uint64_t((int64_t(width) + 31) / 32 * 4) * height)) {
    return nullptr;
  }
  auto bitmap = gdi::Surface::createMonochrome(width, height);
  if (!bitmap) {
    g.monoBytes.release();
    return nullptr;
  }
  g.monoDc = contextFor(s, std::move(bitmap));
  return g.monoDc.get();
}

gdi::DeviceContext* scratchSection(ViewSession& s, int32_t width, int32_t height) {
  GlyphScratch& g = s.glyphFonts.scratch;
  // The width is rounded up to even, so 7 becomes 8.
  width += width & 1;
  if (width <= 0 || height <= 0) return nullptr;
  if (g.sectionDc && g.sectionWidth >= width && g.sectionHeight >= height) {
    const int64_t have = int64_t(g.sectionWidth) * g.sectionHeight;
    const int64_t need = int64_t(width) * height;
    // For example a 200 x 100 section (20000 pixels) serving a 40 x 20 string (800 pixels) is over
    // 4096 and over 3200, so the counter rises. Any fitting use resets it to 0.
    g.oversized = have > kSmallSection && have > kOversizeFactor * need ? g.oversized + 1 : 0;
    // On the 21st oversized use in a row the code falls through and rebuilds the section at the
    // needed size.
    if (g.oversized <= kOversizedStrings) return g.sectionDc.get();
  }
  g.sectionDc.reset();
  g.sectionBytes.release();
  g.oversized = 0;
  // Four bytes are charged per pixel of the 32-bit section.
  if (!g.sectionBytes.acquire(s.caches.budget, uint64_t(width) * uint64_t(height) * 4)) {
    return nullptr;
  }
  gdi::DibHeader header;
  header.width = width;
  // A negative height makes the DIB top-down, so row 0 is the top of the section.
  header.height = -height;
  header.bitCount = 32;
  auto section = gdi::Surface::createDib(header, {});
  if (!section) {
    g.sectionBytes.release();
    return nullptr;
  }
  g.sectionDc = contextFor(s, std::move(section));
  // The stored size is what later reuse compares against.
  g.sectionWidth = width;
  g.sectionHeight = height;
  return g.sectionDc.get();
}

}  // namespace zel::remoteview
