/*
 * Builds three synthetic drawing streams for measuring. Each has a set-up recording and a work
 * recording: the set-up holds the screen size plus the fonts, glyphs, brushes or bitmaps the work
 * needs, and the work holds `count` drawing orders. Both recordings are filled through
 * MessagePackers with a kMessageLimit of 32000 bytes. Places and handles come from the loop index
 * and from a Numbers object made with 99.
 */
#include "refagent/scene/drawing_streams.h"

#include <algorithm>
#include <array>

#include "refagent/scene/drawing_order_writer.h"
#include "refagent/scene/message_packer.h"
#include "refagent/scene/order_writer.h"

namespace zel::refagent::scene {
namespace {

constexpr size_t kMessageLimit = 32000;

}  // namespace

DrawingStream glyphTextStream(uint32_t count, uint32_t glyphsPerString, bool coverage,
                              int16_t width, int16_t height) {
  DrawingStream s;
  constexpr uint16_t kGlyphs = 96, kW = 8, kH = 16;
  {
    // The set-up packer sits in its own block, so its lifetime ends before the work packer is
    // made.
    MessagePacker set(s.setUp, kMessageLimit);
    set.add(screenSize(width, height));
    set.add(glyphFontOf(0, kW, kH, kGlyphs, 0, coverage));
    for (uint16_t g = 0; g < kGlyphs; ++g) {
      // Coverage glyphs get 16 rows of 4 bytes (64 bytes) and monochrome glyphs 16 rows of 2 bytes
      // (32 bytes).
      Bytes bits(coverage ? kH * (kW / 2) : kH * 2);
      for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = uint8_t((g * 37 + i * 11) % 7 < 3 ? 0xF8 : 0x1F);
      set.add(glyph(0, g, kW, kW, bits));
    }
  }
  MessagePacker work(s.work, kMessageLimit);
  Numbers numbers(99);
  std::vector<uint16_t> handles(glyphsPerString);
  const int16_t span = int16_t(glyphsPerString * kW);
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t k = 0; k < glyphsPerString; ++k)
      handles[k] = uint16_t((i + k * 7) % kGlyphs);
    // Keeps the string inside the screen's width when it fits. With 20 glyphs the span is 160, so
    // on a 640-wide screen x falls below 480. The max keeps the bound at 1 or more when the span
    // is the full width or wider.
    const int16_t x = int16_t(numbers.below(uint32_t(std::max(1, width - span))));
    const int16_t y = int16_t(numbers.below(uint32_t(height - kH)));
    TextLayout layout;
    // Strings alternate between background mode 2 (odd i) and 1 (even i).
    layout.bkMode = int16_t(i % 2 ? 2 : 1);
    layout.colour = i % 3 ? 0x00000080u : 0x00FFFFFFu;
    layout.bk = 0x00E0E0E0u;
    work.add(glyphString(0, x, y, Box{x, y, int16_t(x + span), int16_t(y + kH)}, handles, layout));
  }
  // Counts glyphs, not orders, in 64 bits so the product cannot overflow.
  s.items = uint64_t(count) * glyphsPerString;
  return s;
}

DrawingStream lineStream(uint32_t count, int16_t width, int16_t height) {
  DrawingStream s;
  {
    MessagePacker set(s.setUp, kMessageLimit);
    set.add(screenSize(width, height));
    set.add(brushSlot(1, kBrushHatched, 0x00804000u, 4));
  }
  MessagePacker work(s.work, kMessageLimit);
  Numbers numbers(99);
  auto px = [&] { return int16_t(numbers.below(uint32_t(width))); };
  auto py = [&] { return int16_t(numbers.below(uint32_t(height))); };
  // The four cases repeat in turn. Only cases 1 to 3 draw.
  for (uint32_t i = 0; i < count; ++i) {
    switch (i % 4) {
      case 0:
        // Over i = 0, 4, 8, 12, 16, the pen style i % 5 runs through 4, 3, 2, 1 as well as 0. The
        // colour is masked to 24 bits.
        work.add(pen(uint8_t(i % 5), (i * 0x010203u) & 0xFFFFFFu));
        work.add(attributes(uint8_t(1 + i % 2), kMixCopyPen, 0x00FFFFFFu, 0));
        // Skips the item count, so pen and attribute changes are not counted. With count 8, items
        // ends at 6.
        continue;
      case 1: {
        std::array<Point, 8> points;
        for (Point& p : points)
          p = Point{px(), py()};
        work.add(polyline(kNoClip, points));
        break;
      }
      case 2: {
        // Uses line brush slot 1 on i = 2, 10, 18 and so on, and 255 on i = 6, 14 and so on.
        work.add(lineBrush(i % 8 == 2 ? 1 : 255));
        const uint16_t x = uint16_t(px());
        const std::array<Run, 3> runs = {Run{x, uint16_t(x + 200)}, Run{uint16_t(x / 2), x},
                                         Run{0, uint16_t(width)}};
        work.add(horizontalLines(kNoClip, uint16_t(py()), runs));
        break;
      }
      default: {
        const uint16_t y = uint16_t(py());
        const uint16_t x = uint16_t(px());
        const std::array<Run, 2> runs = {Run{x, uint16_t(x + 64)},
                                         Run{uint16_t(x + 8), uint16_t(x + 80)}};
        work.add(spans(kNoClip, y, uint16_t(y + 32), runs));
        break;
      }
    }
    ++s.items;
  }
  return s;
}

DrawingStream patternFillStream(uint32_t count, int16_t width, int16_t height) {
  DrawingStream s;
  {
    MessagePacker set(s.setUp, kMessageLimit);
    set.add(screenSize(width, height));
    set.add(brushSlotAt(0, kBrushHatched, 0x00A04020u, 5, 0x37));
    Bytes checks(64);
    for (size_t i = 0; i < checks.size(); ++i)
      checks[i] = uint8_t(((i / 8) ^ (i % 8)) & 1 ? 9 : 14);
    set.add(ddbCreate(30, 8, -8, 8, checks, 8));
    // Brush slot 1 refers to the bitmap made in slot 30 just above.
    set.add(brushSlotAt(1, kBrushDdb, 0, 30, 0x21));
    set.add(brushSlot(2, kBrushSolid, 0x00336699u, 0));
  }
  MessagePacker work(s.work, kMessageLimit);
  for (uint32_t i = 0; i < count; ++i)
    work.add(patBlt(0, 0, width, height, uint8_t(i % 3)));
  s.items = count;
  return s;
}

}  // namespace zel::refagent::scene
