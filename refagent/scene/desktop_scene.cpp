/*
 * Builds display-order recordings for the reference agent: the full desktop scene and two small
 * streams for measuring. buildDesktopScene writes every order through one MessagePacker into the
 * recording it returns. It first sends the set-up at time 0 (screen size, palette, cursors,
 * wallpaper, taskbar, icons, both windows, the drawn windows and the first clock), then steps
 * every 40 ms adding pointer moves, clock faces and menu orders. One Numbers instance feeds
 * windowPicture and then chartPicture, so the order of those calls fixes the stream. The packer
 * lives in its own block, so it ends before the recording is returned.
 */
#include "refagent/scene/desktop_scene.h"

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "refagent/scene/container_encoder.h"
#include "refagent/scene/desktop_pictures.h"
#include "refagent/scene/drawing_windows.h"
#include "refagent/scene/message_packer.h"
#include "refagent/scene/order_writer.h"

namespace zel::refagent::scene {
namespace {

// The loop starts at 40 ms and steps by this amount, so the default 10000 ms gives 250 steps.
constexpr uint32_t kPointerPeriodMs = 40;
// A step falls on a whole second only when t is a multiple of 1000; 1000 is 25 × 40, so every 25th
// step.
constexpr uint32_t kClockPeriodMs = 1000;
constexpr uint32_t kSrcCopy = 0x00CC0020;
// Piece size handed to jpegRows and rleSectionBits.
constexpr size_t kPiece = 8000;

// Slots the scene uses.
enum : uint16_t {
  // The wallpaper and window A slots are freed right after drawing; the menu slot is kept so a
  // later opening can draw it again without resending it.
  kWallpaperSlot = 0,
  kWindowASlot = 1,
  kWindowBSlot = 2,
  kIconSlot = 3,
  kClockSlot = 4,
  kMenuSlot = 5,
  kTaskbarSlot = 6,
};
// Device-bitmap handles for the colour target cursor; cursorColour takes the mask handle before
// the colour handle.
enum : uint8_t { kCursorColourDdb = 10, kCursorMaskDdb = 11 };

// Compresses tightly packed RGB rows (pitch 0) with TurboJPEG at quality 80 and 4:2:0 subsampling;
// any failure gives an empty result.
Bytes jpegOf(const Bytes& rgb, int width, int height) {
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  Bytes jpeg;
  if (h &&
      tjCompress2(h, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0) == 0) {
    // The bytes are copied out before tjFree releases TurboJPEG's buffer.
    jpeg.assign(out, out + size);
  }
  // The output buffer and the handle are released on both the success and the failure paths.
  if (out) tjFree(out);
  if (h) tjDestroy(h);
  return jpeg;
}

// The 8-bit chart window: 16 colours, bars on white.
Bytes chartPicture(int w, int h, Numbers& numbers) {
  // Rows are padded to a multiple of 4 bytes: w = 307 gives a stride of 308. The scene passes a
  // width from roundDown4, so there the stride equals w.
  const int stride = (w + 3) / 4 * 4;
  // Index 15 is the white that chartColours sets, so unpainted pixels form the background.
  Bytes px(size_t(stride) * size_t(h), 15);
  for (int x = 0; x < w; ++x) {
    // The first and last rows take index 8, the grey set in chartColours.
    px[size_t(x)] = 8;
    px[size_t(h - 1) * size_t(stride) + size_t(x)] = 8;
  }
  // Bars sit 24 px apart and are 18 px wide, and a bar is drawn only if its right edge fits: w =
  // 304 gives bars 0 to 11, the last ending at 294.
  for (int bar = 0; bar * 24 + 30 < w; ++bar) {
    // Each bar draws one value from numbers, so the chart's width decides how far the shared
    // sequence advances.
    const int top = 20 + int(numbers.below(uint32_t(std::max(1, h - 40))));
    for (int y = top; y < h - 10; ++y) {
      for (int x = bar * 24 + 12; x < bar * 24 + 30; ++x)
        px[size_t(y) * size_t(stride) + size_t(x)] = uint8_t(1 + bar % 14);
    }
  }
  return px;
}

std::array<std::array<uint8_t, 4>, 16> chartColours() {
  std::array<std::array<uint8_t, 4>, 16> q{};
  for (int i = 0; i < 16; ++i) {
    // Each entry is four bytes with a zero last; i = 3 gives {79, 173, 201, 0}.
    q[size_t(i)] = {uint8_t(40 + i * 13), uint8_t(200 - i * 9), uint8_t((i * 67) % 256), 0};
  }
  // Entries 8 and 15 are replaced so the chart's border and background come out grey and white.
  q[8] = {64, 64, 64, 0};
  q[15] = {255, 255, 255, 0};
  return q;
}

// A 32 x 32 icon at 4 bits: two pixels per byte, 16 bytes per row.
Bytes iconPicture(int kind) {
  // 32 rows of 16 bytes; the loop sets both nibbles of every byte.
  Bytes px(16 * 32, 0xFF);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      uint8_t c = 15;
      const int dx = x - 16, dy = y - 16;
      // Kind 0 is a checkerboard of 4 px cells in 11 and 3, and kind 1 a disc (squared distance
      // under 160) with an inner disc in 12.
      if (kind == 0 && x > 4 && x < 28 && y > 6 && y < 26)
        c = uint8_t((x / 4 + y / 4) % 2 ? 11 : 3);
      if (kind == 1 && dx * dx + dy * dy < 160) c = uint8_t(dx * dx + dy * dy < 40 ? 12 : 4);
      if (kind == 2 && std::abs(dx) + std::abs(dy) < 14) c = 9;
      // Kind 3 draws both diagonals and the centre cross in index 0.
      if (kind == 3 && (x == y || x == 31 - y || x == 16 || y == 16)) c = 0;
      uint8_t& b = px[size_t(y) * 16 + size_t(x) / 2];
      // Even x fills the high nibble and odd x the low one: x = 5 lands in the low nibble of byte
      // y*16 + 2.
      b = (x % 2 == 0) ? uint8_t((b & 0x0F) | (c << 4)) : uint8_t((b & 0xF0) | c);
    }
  }
  return px;
}

void addCursors(MessagePacker& pack) {
  // A monochrome arrow: black outline, white inside, the rest transparent.
  std::array<uint8_t, 128> andMask{}, xorMask{};
  // A set AND bit leaves the screen unchanged, so the arrow's pixels clear their AND bit and the
  // rest of the 32 × 32 cursor is transparent.
  andMask.fill(0xFF);
  for (int y = 0; y < 20; ++y) {
    // Row y covers x from 0 to y/2 + 1, capped at 11; row 19 spans x 0 to 10 and is all outline.
    for (int x = 0; x <= y / 2 + 1 && x < 12; ++x) {
      const size_t byte = size_t(y) * 4 + size_t(x) / 8;
      const uint8_t bit = uint8_t(0x80 >> (x % 8));
      andMask[byte] &= uint8_t(~bit);
      const bool outline = x == 0 || x == y / 2 + 1 || y == 19;
      // Outline pixels keep a zero XOR bit (black); inside pixels set it (white).
      if (!outline) xorMask[byte] |= bit;
    }
  }
  pack.add(cursorMono(0, 0, 0, 32, 32, andMask, xorMask));
  // A colour target from two device bitmaps: red ring, white centre, and
  // its mask (white keeps the screen).
  Bytes colour(32 * 32, 0), mask(4 * 32, 0);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const int d = (x - 16) * (x - 16) + (y - 16) * (y - 16);
      // Pixels with squared distance under 30 take 255, under 200 take 249, and the rest 0.
      colour[size_t(y) * 32 + size_t(x)] = uint8_t(d < 30 ? 255 : d < 200 ? 249 : 0);
      // Only pixels outside the ring set their mask bit.
      if (d >= 200) mask[size_t(y) * 4 + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  pack.add(ddbCreate(kCursorColourDdb, 32, -32, 8, colour, 8));
  pack.add(ddbCreate(kCursorMaskDdb, 32, -32, 1, mask, 32));
  // Cursor 1, with its hot spot at the centre of the 32 × 32 target.
  pack.add(cursorColour(1, 16, 16, kCursorMaskDdb, kCursorColourDdb));
  // The arrow is selected first; the loop switches between shapes 0 and 1 each second.
  pack.add(cursorSelect(0));
}

void addClock(MessagePacker& pack, uint32_t second, int16_t w, int16_t h) {
  const std::array<std::array<uint8_t, 4>, 3> colours = {
      {{48, 40, 40, 0}, {80, 220, 120, 0}, {230, 200, 60, 0}}};
  // The three colours match the clock picture's pixel values 0, 1 and 2, and the section header
  // carries the length of the run-length data that follows.
  const Bytes rle = rle8(clockPicture(second), 48, 16);
  pack.add(rleSection(kClockSlot, 48, 16, colours, uint32_t(rle.size())));
  // At 1024 × 768 the face goes at (968, 746), so its 48 × 16 block ends 8 px from the right
  // inside the 28 px taskbar.
  pack.add(rleSectionBits(uint8_t(kClockSlot), rle, w - 56, h - 22, kPiece));
}

Bytes menuPicture() {
  Bytes px(160 * 200, 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 160; ++x) {
      uint8_t c = 0;
      if (x == 0 || y == 0 || x == 159 || y == 199) c = 1;
      if (y > 24 && y < 44 && x > 2 && x < 157) c = 2;
      // Bars of text on rows 12, 37, 62 and so on; row 12 runs from x 13 to 41, and each later bar
      // is 10 px longer.
      if (y % 25 == 12 && x > 12 && x < 12 + 10 * (y / 25 + 3)) c = 3;
      if (y == 100 && x > 4 && x < 155) c = 1;
      px[size_t(y) * 160 + size_t(x)] = c;
    }
  }
  return px;
}

void addMenu(MessagePacker& pack, bool first, int16_t x, int16_t y) {
  // Sent before each opening, for the 160 × 200 box the menu will cover, with right and bottom on
  // its last pixel.
  pack.add(screenBits(116, Box{x, y, int16_t(x + 159), int16_t(y + 199)}));
  // The slot is created and filled only on the first opening; later openings redraw what it holds.
  if (first) {
    const std::array<std::array<uint8_t, 4>, 4> colours = {
        {{224, 224, 224, 0}, {96, 96, 96, 0}, {200, 120, 40, 0}, {20, 20, 20, 0}}};
    pack.add(dibCreate(kMenuSlot, 160, -200, 8, 4));
    pack.add(dibRgbColours(kMenuSlot, colours));
    pack.add(dibRows(kMenuSlot, 0, 160, menuPicture()));
  }
  pack.add(dibDraw(kMenuSlot, x, y, 200));
}

}  // namespace

Box typingLine(const SceneOptions& o) {
  // Rounds the size as buildDesktopScene does, so the box lies inside window A; in that box, right
  // and bottom hold width and height.
  const Box a = firstWindow(roundDown4(o.width), roundDown4(o.height));
  const int16_t top = int16_t(a.top + a.bottom - 22);
  // At 1024 × 768 window A is {128, 85, 408, 307}, which gives the line {136, 370, 528, 386}.
  return Box{int16_t(a.left + 8), top, int16_t(a.left + a.right - 8), int16_t(top + 16)};
}

OrderRecording buildDesktopScene(const SceneOptions& o) {
  OrderRecording out;
  // Both sides go down to a multiple of 4, at least 4: 1023 gives 1020.
  const int16_t w = roundDown4(o.width), h = roundDown4(o.height);
  Numbers numbers;
  ContainerEncoder containers;
  {
    MessagePacker pack(out, o.messageLimit);
    // Every set-up order is stamped at time 0.
    pack.at(0);
    pack.add(screenSize(w, h));
    const std::array<std::array<uint8_t, 3>, 6> palette = {{{200, 40, 40},
                                                            {40, 160, 60},
                                                            {30, 60, 200},
                                                            {230, 200, 40},
                                                            {120, 40, 160},
                                                            {20, 160, 170}}};
    pack.add(paletteRgb(10, palette));
    addCursors(pack);

    // Wallpaper: a JPEG picture into a 24-bit slot, drawn, then freed.
    const Bytes jpeg = jpegOf(wallpaper(w, h), w, h);
    // A 24-bit slot with no colour table; the negative height marks rows as top-down.
    pack.add(dibCreate(kWallpaperSlot, uint16_t(w), int16_t(-h), 24, 0));
    pack.add(jpegRows(kWallpaperSlot, 0, uint16_t(w * 3), uint16_t(h), jpeg, kPiece));
    pack.add(dibDraw(kWallpaperSlot, 0, 0, uint16_t(h)));
    pack.add(dibFree(kWallpaperSlot));

    // Taskbar: one column of 28 colours stretched along the bottom.
    std::array<std::array<uint8_t, 4>, 28> bar{};
    // One pixel per row, each row padded to 4 bytes, holding its own colour index.
    Bytes column(4 * 28, 0);
    for (int i = 0; i < 28; ++i) {
      bar[size_t(i)] = {uint8_t(150 - i * 3), uint8_t(120 - i * 2), uint8_t(100 - i * 2), 0};
      column[size_t(i) * 4] = uint8_t(i);
    }
    pack.add(dibCreate(kTaskbarSlot, 1, -28, 8, 28));
    pack.add(dibRgbColours(kTaskbarSlot, bar));
    pack.add(dibRows(kTaskbarSlot, 0, 4, column));
    // Stretches the 1 × 28 column across the full width of the bottom 28 rows.
    pack.add(dibStretch(kTaskbarSlot, Box{0, int16_t(h - 28), w, 28}, Box{0, 0, 1, 28}, kSrcCopy));

    // Icons down the left edge.
    pack.add(dibCreate(kIconSlot, 32, -32, 4, 16));
    pack.add(dibDefaultColours(kIconSlot, 16));
    // The one icon slot is refilled and drawn four times, at y 20, 90, 160 and 230.
    for (int k = 0; k < 4; ++k) {
      pack.add(dibRows(kIconSlot, 0, 16, iconPicture(k)));
      pack.add(dibDraw(kIconSlot, 20, int16_t(20 + 70 * k), 32));
    }

    // Window A: 32-bit rows, planar and run-length coded.
    const Box a = firstWindow(w, h);
    // firstWindow puts width and height in the right and bottom fields.
    const int16_t aw = a.right, ah = a.bottom;
    pack.add(dibCreate(kWindowASlot, uint16_t(aw), int16_t(-ah), 32, 0));
    pack.add(dibRowsPlanar(kWindowASlot, 0, uint16_t(aw * 4), 4, windowPicture(aw, ah, numbers)));
    pack.add(dibDraw(kWindowASlot, a.left, a.top, uint16_t(ah)));
    pack.add(dibFree(kWindowASlot));

    // Window B: an 8-bit chart in its own colours, stretched 1:1.
    const int16_t bw = roundDown4(w * 3 / 10), bh = int16_t(std::max(40, h / 4));
    const auto chart = chartColours();
    pack.add(dibCreate(kWindowBSlot, uint16_t(bw), int16_t(-bh), 8, 16));
    pack.add(dibRgbColours(kWindowBSlot, chart));
    pack.add(dibRows(kWindowBSlot, 0, uint16_t((bw + 3) / 4 * 4), chartPicture(bw, bh, numbers)));
    const int16_t bx = int16_t(w - bw - w / 10), by = int16_t(h / 4);
    // Source and destination are the same size, so nothing is scaled.
    pack.add(dibStretch(kWindowBSlot, Box{bx, by, bw, bh}, Box{0, 0, bw, bh}, kSrcCopy));
    // Windows drawn with lines, shapes, patterns, copies and text.
    pack.add(drawingWindows(
        DrawingWindowsOptions{int16_t(std::max(64, w / 12)), int16_t(h * 11 / 20), true}));
    // The clock for second 0 goes out with the set-up, before the first step.
    addClock(pack, 0, w, h);

    bool menuMade = false;
    std::array<int16_t, 2> menuAt{};
    for (uint32_t t = kPointerPeriodMs; t <= o.durationMs; t += kPointerPeriodMs) {
      pack.at(t);
      // Pointer and, every second, the other pointer shape.
      Bytes small;
      uint32_t smallOrders = 0;
      const auto p = pointerAtTime(t, w, h);
      const Bytes move = pointerAt(p[0], p[1]);
      small.insert(small.end(), move.begin(), move.end());
      ++smallOrders;
      if (t % kClockPeriodMs == 0) {
        // At 1000 ms this selects shape 1, the colour target, and at 2000 ms the arrow again.
        const Bytes shape = cursorSelect(uint8_t((t / kClockPeriodMs) % 2));
        small.insert(small.end(), shape.begin(), shape.end());
        ++smallOrders;
      }
      if (o.containers) {
        // The order count passed to the packer includes the container itself.
        pack.add(containers.encode(small), smallOrders + 1);  // the container is an order too
      } else {
        pack.add(small, smallOrders);
      }
      if (t % kClockPeriodMs == 0) addClock(pack, t / kClockPeriodMs, w, h);
      // The menu opens at 2 s and 6 s under the pointer and closes 1.5 s later.
      if (t == 2000 || t == 6000) {
        // Keeps the 160 × 200 menu on screen: a pointer at x 900 on a 1024-wide desktop gives 863.
        // On desktops narrower than 161 px the value goes negative, and the next line raises it to
        // 0.
        menuAt = {int16_t(std::min<int>(p[0], w - 161)), int16_t(std::min<int>(p[1], h - 201))};
        addMenu(pack, !menuMade, std::max<int16_t>(0, menuAt[0]), std::max<int16_t>(0, menuAt[1]));
        menuMade = true;
      }
      // 1.5 s after 2000 ms is 3500, which is not a multiple of 40, so the closing order comes at
      // the next step, 3520.
      if (t == 3520 || t == 7520) pack.add(screenBits(117, Box{}));
    }
  }
  return out;
}

OrderRecording buildSmallOrderStream(uint32_t count, int16_t width, int16_t height) {
  OrderRecording out;
  // The message limit is fixed at 32000 here, whatever SceneOptions says.
  MessagePacker pack(out, 32000);
  pack.at(0);
  pack.add(screenSize(width, height));
  Bytes tile(64 * 64);
  for (size_t i = 0; i < tile.size(); ++i)
    tile[i] = uint8_t((i / 64 + i % 64) % 16);
  pack.add(ddbCreate(1, 64, -64, 8, tile, 64));
  pack.add(glyphFont(0, 8, 16, 96));
  // All 96 glyphs share these same 32 bytes of bits.
  const Bytes glyphBits(16 * 2, 0x5A);
  for (uint16_t g = 0; g < 96; ++g)
    pack.add(glyph(0, g, 8, 8, glyphBits));
  // The measured orders carry time 1, apart from the set-up at 0.
  pack.at(1);
  Numbers numbers;
  for (uint32_t i = 0; i < count; ++i) {
    // Positions keep a 64 px margin so that 64-wide text boxes and copies stay on screen.
    const int16_t x = int16_t(numbers.below(uint32_t(width - 64)));
    const int16_t y = int16_t(numbers.below(uint32_t(height - 64)));
    // The three kinds take turns: copy, pattern fill, glyph text.
    switch (i % 3) {
      case 0:
        pack.add(srcCopySmall(x, y, uint8_t(i % 32), uint8_t(i % 16), 16, 16, 1));
        break;
      case 1:
        pack.add(patBltSmall(x, y, 24, 12, 0));
        break;
      default: {
        // Only the first handle changes, cycling through the 96 glyphs.
        const uint8_t handles[8] = {uint8_t(i % 96), 1, 2, 3, 4, 5, 6, 7};
        pack.add(glyphText(0, x, y, Box{x, y, int16_t(x + 64), int16_t(y + 16)}, handles));
        break;
      }
    }
  }
  return out;
}

OrderRecording buildSmallDrawStream(uint32_t count, int16_t width, int16_t height) {
  OrderRecording out;
  MessagePacker pack(out, 32000);
  pack.at(0);
  pack.add(screenSize(width, height));
  Bytes picture(16 * 16 * 4);
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = uint8_t(i * 7);
  pack.add(dibCreate(7, 16, -16, 32, 0));
  // Rows of 64 bytes: 16 pixels of 4 bytes.
  pack.add(dibRows(7, 0, 64, picture));
  pack.at(1);
  Numbers numbers;
  for (uint32_t i = 0; i < count; ++i) {
    pack.add(dibDraw(7, int16_t(numbers.below(uint32_t(width - 16))),
                     int16_t(numbers.below(uint32_t(height - 16))), 16));
  }
  return out;
}

}  // namespace zel::refagent::scene
