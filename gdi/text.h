// Text output with the font selected in a device context (font.h).
//
// extTextOut draws a string from a reference point: by default (x, y) is the
// top-left corner of the first character cell; the alignment of the context
// may instead make it the right end or the centre of the string, and its
// baseline or bottom. Each character advances the pen by its width, or by
// the explicit advances given; without explicit advances the character extra
// of the context is added to every character and the justification's break
// extra is shared out among break characters (spaces): break character k
// since the justification was set gets floor((k + 1) * extra / count) -
// floor(k * extra / count) more pixels, so the extra is spread evenly over
// `count` breaks and the rounding carries on from one call to the next.
// Whether the platform also adds the character extra to explicit advances is
// not written down anywhere reachable; here it does not.
//
// Glyphs are drawn in the text colour (the mix mode plays no part);
// antialiased fonts blend it with what is there by their coverage. In opaque
// background mode the character cells are first filled with the background
// colour. The kOpaque option fills the rectangle with the background colour,
// whatever the mode; kClipped keeps everything the string draws inside the
// rectangle. Underlined and struck-out fonts draw their lines in the text
// colour along the whole string. With an escapement the string runs along
// the turned baseline. Everything stays inside the clip box.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "gdi/device_context.h"
#include "gdi/font.h"

namespace zel::gdi {

// Options of extTextOut.
inline constexpr uint32_t kEtoOpaque = 0x02;
inline constexpr uint32_t kEtoClipped = 0x04;
inline constexpr uint32_t kEtoGlyphIndex = 0x10;  // wide strings only: glyph numbers

// Text alignment of a device context (setTextAlign).
inline constexpr uint32_t kTaUpdateCp = 0x01;
inline constexpr uint32_t kTaLeft = 0x00, kTaRight = 0x02, kTaCenter = 0x06;
inline constexpr uint32_t kTaTop = 0x00, kTaBottom = 0x08, kTaBaseline = 0x18;

// Most characters one call draws; longer strings fail.
inline constexpr size_t kMaxTextLength = size_t(1) << 16;

// Draws a byte string, decoded by the character set of the font (charset.h).
// Explicit advances, when given, hold one entry per byte (a double-byte
// character advances by the sum of its two). Fails for explicit advances
// shorter than the string or a string longer than kMaxTextLength. Without a
// rectangle the kOpaque and kClipped options do nothing. With kTaUpdateCp in the
// alignment the current position is the reference point and moves past the
// string.
bool extTextOut(DeviceContext& dc, int32_t x, int32_t y, uint32_t options, const Rect* rect,
                std::span<const uint8_t> text, std::span<const int32_t> dx = {});
// The same for a UTF-16 string (advances per 16-bit unit), or with
// kEtoGlyphIndex for glyph numbers of the font.
bool extTextOutW(DeviceContext& dc, int32_t x, int32_t y, uint32_t options, const Rect* rect,
                 std::span<const char16_t> text, std::span<const int32_t> dx = {});
bool textOut(DeviceContext& dc, int32_t x, int32_t y, std::span<const uint8_t> text);

struct Size {
  int32_t cx = 0, cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The width (with character extra and break extra, without using up the
// justification's rounding) and height of a string in the selected font.
Size getTextExtentPoint(DeviceContext& dc, std::span<const uint8_t> text);
Size getTextExtentPointW(DeviceContext& dc, std::span<const char16_t> text);
TextMetrics getTextMetrics(const DeviceContext& dc);
// The face name of the font actually chosen for the selected font.
std::string getTextFace(const DeviceContext& dc);

}  // namespace zel::gdi
