/*
 * Declares, replaces and tears down the session's frame buffer. declare checks the size and depth
 * of an order 172 and reads its colour table, then makes a DIB section and selects it into the
 * offscreen device context, making that context if there is none. It then passes the table to the
 * window as a palette order. releaseSection undoes the selection and resets the row walk; declare
 * calls it before each new section, and discard calls it before dropping the whole frame buffer.
 * offsetOf maps pixels to section bytes for the order handlers.
 */
#include "remoteview/framebuffer/frame_buffer.h"

#include <vector>

#include "remoteview/session/view_session.h"
#include "remoteview/stream/order_bytes.h"
#include "remoteview/surface/offscreen.h"

namespace zel::remoteview::framebuffer {
namespace {

constexpr size_t kHeaderAt = 1;
// The colour table starts right after the 40 bytes that begin at kHeaderAt.
constexpr size_t kColourTableAt = 41;

// For 1, 4 and 8 bits the colour table has 2, 16 and 256 entries; the other depths have none.
bool supportedDepth(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Takes the section out of the offscreen device context and gives the
// bitmap it replaced its place back (or drops a context made for it).
void releaseSection(ViewSession& s, FrameBuffer& fb) {
  if (!fb.section) return;
  ScreenState& screen = s.screen;
  // A context made for the section is dropped whole, which leaves the screen without an offscreen
  // context, as it was before declare. Otherwise the bitmap the section displaced is selected
  // back.
  if (fb.madeOffscreenDc) {
    screen.offscreenDc.reset();
  } else if (screen.offscreenDc && fb.replaced) {
    screen.offscreenDc->selectBitmap(std::move(fb.replaced));
  }
  fb.replaced.reset();
  fb.madeOffscreenDc = false;
  fb.section.reset();
  // Resets the walk so that a continued order 182 finds no open rectangle in a section that is
  // gone.
  fb.walk = RowWalk{};
}

// The palette order 121 that carries the colour table to the window.
void sendPalette(ViewSession& s, std::span<const uint8_t> table, size_t entries) {
  // Command byte, a zero byte and the entry count in two bytes, low first. For example, 256
  // entries give 0x00, 0x01. Three colour bytes per entry follow; the fourth byte of each table
  // entry is skipped.
  std::vector<uint8_t> order{CMD_PALETTE_RGB, 0, uint8_t(entries), uint8_t(entries >> 8)};
  for (size_t i = 0; i < entries; ++i) {
    const auto quad = table.subspan(4 * i, 3);  // blue, green, red
    order.insert(order.end(), quad.begin(), quad.end());
  }
  // Without a registered handler for order 121, the palette is not sent.
  if (OrderHandler palette = s.handlers.get(CMD_PALETTE_RGB)) {
    const DrawPass window{Pass::Window, s.screen.windowDc.get(), s.screen.origin, true};
    palette(s, OrderBytes(order), window);
  }
}

}  // namespace

size_t FrameBuffer::offsetOf(int32_t x, int32_t y) const {
  // Bottom-up sections store row y at height − 1 − y. With 4 bits per pixel, x = 5 lands in byte 2
  // of the row, since 5 × 4 / 8 truncates.
  const size_t row = size_t(section->topDown() ? y : section->height() - 1 - y) * stride();
  return row + size_t(x) * size_t(bitsPerPixel) / 8;
}

void declare(ViewSession& s, std::span<const uint8_t> bytes) {
  const OrderBytes o(bytes);
  gdi::DibHeader h;
  h.width = o.i32(kHeaderAt + 4);
  h.height = o.i32(kHeaderAt + 8);
  h.planes = 1;
  h.bitCount = o.u16(kHeaderAt + 14);
  h.compression = gdi::Compression::Rgb;
  const size_t entries = h.bitCount <= 8 ? size_t(1) << h.bitCount : 0;
  const int64_t side = s.screen.maxSide;
  // Height may be negative for top-down rows, so its absolute value is checked. Zero width or
  // height is refused.
  if (!supportedDepth(h.bitCount) || h.width <= 0 || h.width > side || h.height == 0 ||
      h.absHeight() > side) {
    s.trace(1, "Refused a frame buffer of %d by %d at %d bits per pixel.", h.width, h.height,
            int(h.bitCount));
    return;
  }
  // The checks come before anything changes, so a refused order leaves the previous frame buffer
  // in place.
  if (!o.has(kColourTableAt, 4 * entries)) {
    s.trace(1, "Refused a frame buffer whose colour table runs past the order.");
    return;
  }
  // The existing object is reused, keeping its order-182 decoder; only the section is released.
  if (!s.frameBuffer) s.frameBuffer = std::make_unique<FrameBuffer>();
  FrameBuffer& fb = *s.frameBuffer;
  releaseSection(s, fb);

  ScreenState& screen = s.screen;
  if (!screen.offscreenDc) {
    screen.offscreenDc = std::make_unique<gdi::DeviceContext>(screen.display);
    if (s.colour.logical) screen.offscreenDc->selectPalette(s.colour.logical);
    fb.madeOffscreenDc = true;
  }
  const auto table = o.tail(kColourTableAt, 4 * entries);
  std::vector<gdi::RgbQuad> colours(entries);
  for (size_t i = 0; i < entries; ++i)
    colours[i] = gdi::RgbQuad{table[4 * i], table[4 * i + 1], table[4 * i + 2], 0};
  fb.section = gdi::Surface::createDib(h, colours);
  if (fb.section) {
    // selectBitmap returns the bitmap it displaced; releaseSection puts it back later.
    fb.replaced = screen.offscreenDc->selectBitmap(fb.section);
  } else {
    s.trace(1, "Unable to create the frame buffer section.");
    // The frame buffer stays with a null section, so the pixel orders do nothing. Its size is
    // still recorded.
    if (fb.madeOffscreenDc) screen.offscreenDc.reset();
    fb.madeOffscreenDc = false;
  }
  fb.width = h.width;
  fb.height = h.height;
  fb.bitsPerPixel = h.bitCount;
  if (entries > 0) sendPalette(s, table, entries);
}

bool discard(ViewSession& s) {
  if (!s.frameBuffer) return false;
  releaseSection(s, *s.frameBuffer);
  s.frameBuffer.reset();
  return true;
}

void discardForScreenSize(ViewSession& s) {
  ScreenState& screen = s.screen;
  const bool hadFrameBuffer = discard(s);
  const gdi::Surface* offscreen = screen.offscreen();
  // After a discard, the offscreen surface is kept only if it already matches the remote size.
  // When there was no frame buffer, a new bitmap is always made.
  if (!hadFrameBuffer || !offscreen || offscreen->width() != screen.remote.width ||
      offscreen->height() != screen.remote.height) {
    createOffscreenBitmap(s);
  }
}

void paletteChanged(ViewSession& s) {
  if (!s.frameBuffer || !s.frameBuffer->section) return;
  gdi::Surface& section = *s.frameBuffer->section;
  if (!section.colorTable()) return;
  auto table = std::make_shared<gdi::ColorTable>();
  // The new table is as long as the old one. It is filled from the palette up to the shorter of
  // the two, with red and blue swapped into the quad's order.
  table->entries.resize(section.colorTable()->entries.size());
  for (size_t i = 0; i < table->entries.size() && i < s.colour.palette.size(); ++i) {
    const gdi::PaletteEntry& e = s.colour.palette[i];
    table->entries[i] = gdi::RgbQuad{e.blue, e.green, e.red, 0};
  }
  section.setColorTable(std::move(table));
}

}  // namespace zel::remoteview::framebuffer
