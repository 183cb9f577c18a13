// The frame buffer an agent that sends its screen as pixels declares (order
// 172): a DIB section selected into the offscreen device context in place of
// the offscreen bitmap, so that painting the window copies from it as from
// the bitmap. The orders 173, 175 and 182 write its pixels straight into the
// section's memory; 177 shows a rectangle of it.
//
// One per session, kept in the ViewSession. A new 172 replaces the section
// but keeps the state and the dictionary of order 182; order 130, a view
// reset and the release of the caches discard it all and give the offscreen
// bitmap its place back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "gdi/surface.h"
#include "remoteview/stream/container_decoder.h"

namespace zel::remoteview {

class ViewSession;

namespace framebuffer {

// Decoded data of one order 173 never exceeds this.
inline constexpr size_t kScratchBytes = 65536;

// Where the rows of the current order-182 rectangle stand: the next byte's
// offset in the section, the bytes left in its row, the bytes of a row, and
// the end of the rectangle's bytes. Rows follow each other in memory order.
struct RowWalk {
  bool open = false;
  size_t position = 0;
  size_t leftInRow = 0;
  size_t rowLength = 0;
  size_t end = 0;
};

struct FrameBuffer {
  // Null when the section could not be made (the orders then do nothing).
  std::shared_ptr<gdi::Surface> section;
  // The bitmap the section took the place of in the offscreen device
  // context, and whether that context was made for the section.
  std::shared_ptr<gdi::Surface> replaced;
  bool madeOffscreenDc = false;

  int32_t width = 0;
  int32_t height = 0;  // > 0: rows bottom-up
  int bitsPerPixel = 0;

  // The dictionary of order 182, made on first use.
  std::unique_ptr<ContainerDecoder> decoder;
  RowWalk walk;

  std::array<uint8_t, kScratchBytes> scratch{};

  size_t stride() const { return section ? section->stride() : 0; }
  size_t size() const { return section ? section->bitsSize() : 0; }
  // The byte offset of pixel x of row y (both inside the section).
  size_t offsetOf(int32_t x, int32_t y) const;
};

// Order 172 with its bytes (the colour table checked to be present).
void declare(ViewSession& session, std::span<const uint8_t> order);
// Discards the frame buffer; true when there was one.
bool discard(ViewSession& session);
// Discards the frame buffer for a new screen size and gives the screen its
// offscreen bitmap again, made anew when there was none or the size changed.
void discardForScreenSize(ViewSession& session);
// Sets the section's colour table from the session palette (after orders
// 121 and 153).
void paletteChanged(ViewSession& session);

}  // namespace framebuffer
}  // namespace zel::remoteview
