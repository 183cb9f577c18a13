// The frame-buffer orders: declare (172), run-length rectangles (173), XOR
// patches (175), show (177) and dictionary-coded rectangles (182). Every
// offset, rectangle and length from the agent is checked against the section
// and the scratch buffer before a byte is written; what does not fit is
// refused with a trace and the session goes on.
#include <algorithm>
#include <cstring>

#include "gdi/blit.h"
#include "gdi/rop3.h"
#include "remoteview/framebuffer/frame_buffer.h"
#include "remoteview/framebuffer/pixel_runs.h"
#include "remoteview/framebuffer/row_windows.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

using framebuffer::FrameBuffer;

// Null when no frame buffer exists, or when its section could not be made. Pixel orders then do
// nothing.
FrameBuffer* withSection(ViewSession& s) {
  return s.frameBuffer && s.frameBuffer->section ? s.frameBuffer.get() : nullptr;
}

// Copies a rectangle of the offscreen device context (remote coordinates)
// to the window.
void show(ViewSession& s, gdi::Rect rect) {
  ScreenState& screen = s.screen;
  if (!screen.offscreenDc || !screen.windowDc || rect.empty()) return;
  // Example: origin (100, 50) and rect (110, 60, 130, 70) give window rect (10, 10, 30, 20). Only
  // the part inside the client area is noted as drawn.
  const gdi::Rect at = rect.offset(-screen.origin.x, -screen.origin.y);
  gdi::bitBlt(*screen.windowDc, at.left, at.top, int32_t(at.width()), int32_t(at.height()),
              screen.offscreenDc.get(), rect.left, rect.top, gdi::kSrcCopy);
  screen.noteWindowDrawn(at.intersect(gdi::Rect{0, 0, screen.client.width, screen.client.height}));
}

int64_t declare(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  framebuffer::declare(s, o.span());
  return 0;
}

int64_t runLengthRect(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  FrameBuffer* fb = withSection(s);
  if (!fb) return 0;
  const int32_t left = o.i16(1), top = o.i16(3), right = o.i16(5), bottom = o.i16(7);
  const auto data = o.tail(11, o.u16(9));
  // Right and bottom are exclusive and may equal the section's width and absolute height.
  if (left < 0 || top < 0 || right <= left || bottom <= top || right > fb->width ||
      bottom > std::abs(fb->height)) {
    s.trace(1, "Refused a frame-buffer rectangle (%d, %d, %d, %d).", left, top, right, bottom);
    return 0;
  }
  const int bits = fb->bitsPerPixel;
  if (bits != 8 && bits != 16 && bits != 32) return 0;  // no run-length form for this depth
  // Example: 10 pixels at 16 bits give 20 bytes per row. With 3 rows that is 60 bytes, which must
  // fit the scratch buffer.
  const size_t rowBytes = size_t(right - left) * size_t(bits) / 8;
  const size_t rows = size_t(bottom - top);
  if (rowBytes * rows > fb->scratch.size()) {
    s.trace(1, "Refused a frame-buffer rectangle of %zu bytes.", rowBytes * rows);
    return 0;
  }
  // Decodes into scratch first, because the rectangle's rows are not contiguous in the section.
  // Each row is then copied to its own offset, which also handles bottom-up order.
  framebuffer::decodeRuns(bits, data, fb->scratch);
  uint8_t* bitsAt = fb->section->bits();
  for (size_t i = 0; i < rows; ++i) {
    std::memcpy(bitsAt + fb->offsetOf(left, top + int32_t(i)), fb->scratch.data() + i * rowBytes,
                rowBytes);
  }
  // Shows the rectangle grown by one pixel on each side, clipped to the section.
  show(s, gdi::Rect{left - 1, top - 1, right + 1, bottom + 1}.intersect(
              gdi::Rect{0, 0, fb->width, std::abs(fb->height)}));
  return 0;
}

int64_t xorPatch(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  FrameBuffer* fb = withSection(s);
  if (!fb) return 0;
  const size_t offset = o.u32(1);
  // The XOR runs are clipped to the bytes from the offset to the section's end. The patch is not
  // shown here; order 177 does that.
  if (offset >= fb->size()) {
    s.trace(1, "Refused a frame-buffer patch at byte %zu.", offset);
    return 0;
  }
  framebuffer::applyXorRuns(o.tail(7, o.u16(5)),
                            std::span<uint8_t>(fb->section->bits() + offset, fb->size() - offset));
  return 0;
}

int64_t showRect(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  show(s, gdi::Rect{o.i16(1), o.i16(3), o.i16(5), o.i16(7)});
  return 0;
}

int64_t dictionaryRect(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  FrameBuffer* fb = withSection(s);
  if (!fb) return 0;
  // Flag bit 7 of byte 12 continues the previous rectangle where it stopped. Otherwise a new
  // rectangle starts, and if startRows fails none is open.
  const bool continued = (o.u8(12) & 0x80) != 0;
  if (!continued && !framebuffer::startRows(*fb, o.i16(3), o.i16(5), o.i16(7), o.i16(9))) {
    s.trace(1, "Refused a frame-buffer rectangle at (%d, %d), row end %d, %d rows.", o.i16(3),
            o.i16(5), o.i16(7), o.i16(9));
    return 0;
  }
  // A continued order with no open rectangle, including after an earlier decoding error, does
  // nothing.
  if (!fb->walk.open) return 0;
  if (!fb->decoder) fb->decoder = std::make_unique<ContainerDecoder>();
  // The length counts the whole order, including its 13 header bytes. A length of 13 or less gives
  // empty data.
  const size_t length = o.u16(1);
  const auto data = length > 13 ? o.tail(13, length - 13) : std::span<const uint8_t>{};
  // RowWindows edits fb->walk directly, so the position left by finish carries over to the next
  // continued order.
  framebuffer::RowWindows windows(*fb);
  size_t filled = 0;
  const ContainerDecoder::Result result =
      fb->decoder->decode(data, windows.first(), &windows, &filled);
  windows.finish(filled);
  if (result != ContainerDecoder::Result::Ok) {
    s.trace(
        1, "Dropped the rest of a frame-buffer rectangle: %s",
        result == ContainerDecoder::Result::Overflow ? "output past its rows" : "unknown entry");
    // Closing the walk makes later continued orders do nothing until a new rectangle starts.
    fb->walk.open = false;
  }
  return 0;
}

}  // namespace

void registerFrameBufferOrders(HandlerTable& table) {
  table.set(CMD_FB_CREATE, declare);
  table.set(CMD_FB_RLE, runLengthRect);
  table.set(CMD_FB_XOR, xorPatch);
  table.set(CMD_FB_SHOW, showRect);
  table.set(CMD_FB_LZ, dictionaryRect);
}

}  // namespace zel::remoteview
