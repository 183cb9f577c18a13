#include "remoteview/stream/order_table.h"

#include <array>

#include "remoteview/stream/order_bytes.h"

namespace zel::remoteview {
namespace {

using R = LengthRule;
using P = Passes;

struct Row {
  uint8_t code;
  const char* name;
  LengthRule rule;
  uint16_t base;
  uint8_t at;
  uint8_t unit;
  Passes passes;
  uint16_t fixedPart;
};

// clang-format off
constexpr Row kRows[] = {
  {CMD_OLD_BITMAP,            "CMD_OLD_BITMAP",            R::Special,   0,   0,  0, P::None,            10},
  {CMD_OLD_BIG_BITMAP,        "CMD_OLD_BIG_BITMAP",        R::Fixed,     13,  0,  0, P::None,            1},
  {CMD_OLD_BIG_BITMAP_BITS,   "CMD_OLD_BIG_BITMAP_BITS",   R::Field16,   4,   2,  0, P::None,            4},
  {CMD_BRUSH,                 "CMD_BRUSH",                 R::Fixed,     10,  0,  0, P::None,            10},
  {CMD_FONT,                  "CMD_FONT",                  R::Special,   0,   0,  0, P::None,            20},
  {CMD_TEXT_DX,               "CMD_TEXT_DX",               R::Count,     34,  14, 3, P::OffscreenWindow, 34},
  {CMD_TEXT,                  "CMD_TEXT",                  R::Count,     34,  14, 1, P::OffscreenWindow, 34},
  {CMD_POLYLINE,              "CMD_POLYLINE",              R::Count,     11,  9,  4, P::OffscreenWindow, 11},
  {CMD_PEN,                   "CMD_PEN",                   R::Fixed,     6,   0,  0, P::None,            6},
  {CMD_ATTRIBUTES,            "CMD_ATTRIBUTES",            R::Fixed,     12,  0,  0, P::None,            12},
  {CMD_POINTER_POS,           "CMD_POINTER_POS",           R::Fixed,     5,   0,  0, P::None,            5},
  {CMD_CURSOR_MONO,           "CMD_CURSOR_MONO",           R::Special,   0,   0,  0, P::None,            14},
  {CMD_CURSOR_SELECT,         "CMD_CURSOR_SELECT",         R::Fixed,     2,   0,  0, P::None,            2},
  {CMD_SAVE_BITS,             "CMD_SAVE_BITS",             R::Fixed,     9,   0,  0, P::Window,          9},
  {CMD_RESTORE_BITS,          "CMD_RESTORE_BITS",          R::Fixed,     9,   0,  0, P::Window,          9},
  {CMD_FREE_BITS,             "CMD_FREE_BITS",             R::Fixed,     9,   0,  0, P::None,            9},
  {CMD_DDB_CREATE,            "CMD_DDB_CREATE",            R::Special,   0,   0,  0, P::None,            17},
  {CMD_DDB_MORE,              "CMD_DDB_MORE",              R::Continued, 0,   0,  0, P::None,            1},
  {CMD_PALETTE_RGB,           "CMD_PALETTE_RGB",           R::Count,     4,   2,  3, P::None,            4},
  {CMD_LINE_BRUSH,            "CMD_LINE_BRUSH",            R::Fixed,     2,   0,  0, P::None,            2},
  {CMD_HLINES,                "CMD_HLINES",                R::Count,     13,  1,  4, P::OffscreenWindow, 13},
  {CMD_DIB_CREATE,            "CMD_DIB_CREATE",            R::Special,   0,   0,  0, P::None,            17},
  {CMD_DIB_MORE,              "CMD_DIB_MORE",              R::Continued, 0,   0,  0, P::None,            1},
  {CMD_DIB_COLOURS_INDEX,     "CMD_DIB_COLOURS_INDEX",     R::Count,     5,   3,  2, P::None,            5},
  {CMD_DIB_COLOURS_RGB,       "CMD_DIB_COLOURS_RGB",       R::Count,     5,   3,  4, P::None,            5},
  {CMD_DIB_COLOURS_DEFAULT,   "CMD_DIB_COLOURS_DEFAULT",   R::Fixed,     5,   0,  0, P::None,            5},
  {CMD_DIB_DRAW,              "CMD_DIB_DRAW",              R::Fixed,     29,  0,  0, P::WindowOffscreen, 29},
  {CMD_SCREEN_SIZE,           "CMD_SCREEN_SIZE",           R::Fixed,     6,   0,  0, P::Window,          5},
  {CMD_PIXEL,                 "CMD_PIXEL",                 R::Fixed,     9,   0,  0, P::OffscreenWindow, 9},
  {CMD_STRETCH_BLT,           "CMD_STRETCH_BLT",           R::Fixed,     40,  0,  0, P::WindowOffscreen, 40},
  {CMD_FILL_RECT,             "CMD_FILL_RECT",             R::Fixed,     13,  0,  0, P::OffscreenWindow, 13},
  {CMD_TEXT_SCREEN,           "CMD_TEXT_SCREEN",           R::Field16,   5,   3,  0, P::Window,          5},
  {CMD_TEXT_MODE,             "CMD_TEXT_MODE",             R::Fixed,     5,   0,  0, P::Window,          5},
  {CMD_TEXT_CURSOR,           "CMD_TEXT_CURSOR",           R::Fixed,     3,   0,  0, P::Window,          3},
  {CMD_AGENT_SWITCH,          "CMD_AGENT_SWITCH",          R::EndsBatch, 0,   0,  0, P::None,            1},
  {CMD_DIB_STRETCH,           "CMD_DIB_STRETCH",           R::Fixed,     40,  0,  0, P::OffscreenWindow, 40},
  {CMD_DIB_FREE,              "CMD_DIB_FREE",              R::Fixed,     3,   0,  0, P::None,            3},
  {CMD_DDB_FREE,              "CMD_DDB_FREE",              R::Fixed,     3,   0,  0, P::None,            3},
  {CMD_XLATE_TABLE,           "CMD_XLATE_TABLE",           R::Fixed,     258, 0,  0, P::None,            258},
  {CMD_XLATE_SELECT,          "CMD_XLATE_SELECT",          R::Fixed,     2,   0,  0, P::None,            2},
  {CMD_XLATE_NONE,            "CMD_XLATE_NONE",            R::Fixed,     1,   0,  0, P::None,            1},
  {CMD_SCREEN_TO_SLOT,        "CMD_SCREEN_TO_SLOT",        R::Fixed,     13,  0,  0, P::None,            13},
  {CMD_POLYGON_ALT,           "CMD_POLYGON_ALT",           R::Count,     12,  10, 4, P::OffscreenWindow, 12},
  {CMD_POLYGON_WINDING,       "CMD_POLYGON_WINDING",       R::Count,     12,  10, 4, P::OffscreenWindow, 12},
  {CMD_PALETTE_16,            "CMD_PALETTE_16",            R::Fixed,     49,  0,  0, P::None,            49},
  {CMD_CACHE_RESET,           "CMD_CACHE_RESET",           R::Fixed,     1,   0,  0, P::None,            1},
  {CMD_KEY_LEDS,              "CMD_KEY_LEDS",              R::Fixed,     2,   0,  0, P::None,            2},
  {CMD_BRUSH_ORG,             "CMD_BRUSH_ORG",             R::Fixed,     11,  0,  0, P::None,            11},
  {CMD_PALETTE_ENTRIES,       "CMD_PALETTE_ENTRIES",       R::Count,     4,   2,  4, P::None,            4},
  {CMD_BITBLT,                "CMD_BITBLT",                R::Fixed,     27,  0,  0, P::WindowOffscreen, 27},
  {CMD_BITBLT_TO_SLOT,        "CMD_BITBLT_TO_SLOT",        R::Fixed,     28,  0,  0, P::Offscreen,       28},
  {CMD_SRCCOPY,               "CMD_SRCCOPY",               R::Fixed,     14,  0,  0, P::WindowOffscreen, 14},
  {CMD_SRCCOPY_TO_SLOT,       "CMD_SRCCOPY_TO_SLOT",       R::Fixed,     15,  0,  0, P::Offscreen,       15},
  {CMD_SRCCOPY_SMALL,         "CMD_SRCCOPY_SMALL",         R::Fixed,     10,  0,  0, P::WindowOffscreen, 10},
  {CMD_SRCCOPY_SMALL_TO_SLOT, "CMD_SRCCOPY_SMALL_TO_SLOT", R::Fixed,     11,  0,  0, P::Offscreen,       11},
  {CMD_PATBLT,                "CMD_PATBLT",                R::Fixed,     10,  0,  0, P::WindowOffscreen, 10},
  {CMD_PATBLT_TO_SLOT,        "CMD_PATBLT_TO_SLOT",        R::Fixed,     11,  0,  0, P::Offscreen,       11},
  {CMD_PATBLT_SMALL,          "CMD_PATBLT_SMALL",          R::Fixed,     8,   0,  0, P::WindowOffscreen, 8},
  {CMD_PATBLT_SMALL_TO_SLOT,  "CMD_PATBLT_SMALL_TO_SLOT",  R::Fixed,     9,   0,  0, P::Offscreen,       9},
  {CMD_SESSION_END,           "CMD_SESSION_END",           R::EndsBatch, 0,   0,  0, P::None,            1},
  {CMD_DIB_ROWS,              "CMD_DIB_ROWS",              R::Special,   0,   0,  0, P::None,            11},
  {CMD_DIB_ROWS_MORE,         "CMD_DIB_ROWS_MORE",         R::Continued, 0,   0,  0, P::None,            1},
  {CMD_GLYPH_FONT,            "CMD_GLYPH_FONT",            R::Fixed,     9,   0,  0, P::None,            9},
  {CMD_GLYPH,                 "CMD_GLYPH",                 R::Continued, 0,   0,  0, P::None,            8},
  {CMD_GLYPH_TEXT_DX,         "CMD_GLYPH_TEXT_DX",         R::Special,   0,   0,  0, P::Offscreen,       34},
  {CMD_GLYPH_TEXT,            "CMD_GLYPH_TEXT",            R::Special,   0,   0,  0, P::Offscreen,       34},
  {CMD_FB_CREATE,             "CMD_FB_CREATE",             R::Special,   0,   0,  0, P::None,            41},
  {CMD_FB_RLE,                "CMD_FB_RLE",                R::Field16,   11,  9,  0, P::None,            11},
  {CMD_CURSOR_COLOUR,         "CMD_CURSOR_COLOUR",         R::Fixed,     12,  0,  0, P::None,            12},
  {CMD_FB_XOR,                "CMD_FB_XOR",                R::Field16,   7,   5,  0, P::None,            7},
  {CMD_FB_SHOW,               "CMD_FB_SHOW",               R::Fixed,     9,   0,  0, P::Window,          9},
  {CMD_SPANS,                 "CMD_SPANS",                 R::Count,     15,  9,  4, P::OffscreenWindow, 15},
  {CMD_TEXT_FONT,             "CMD_TEXT_FONT",             R::Fixed,     3,   0,  0, P::None,            3},
  {CMD_KEYBOARD_INFO,         "CMD_KEYBOARD_INFO",         R::Fixed,     7,   0,  0, P::None,            7},
  {CMD_RESET_SECURITY,        "CMD_RESET_SECURITY",        R::Fixed,     1,   0,  0, P::None,            1},
  {CMD_FB_LZ,                 "CMD_FB_LZ",                 R::Field16,   0,   1,  0, P::None,            13},
  {CMD_DIB_SECTION,           "CMD_DIB_SECTION",           R::Field16,   0,   1,  0, P::None,            20},
  {CMD_STROKE_PATH,           "CMD_STROKE_PATH",           R::Field16,   0,   1,  0, P::WindowOffscreen, 16},
  {CMD_FILL_PATH,             "CMD_FILL_PATH",             R::Field16,   0,   1,  0, P::WindowOffscreen, 17},
  {CMD_EXT_PEN,               "CMD_EXT_PEN",               R::Field16,   0,   1,  0, P::None,            22},
  {CMD_DIB_SECTION_BITS,      "CMD_DIB_SECTION_BITS",      R::Field16,   0,   1,  0, P::WindowOffscreen, 17},
  {CMD_SESSION_CLOSED,        "CMD_SESSION_CLOSED",        R::Fixed,     1,   0,  0, P::None,            1},
  {CMD_MASKBLT,               "CMD_MASKBLT",               R::Fixed,     41,  0,  0, P::WindowOffscreen, 41},
  {CMD_COMPRESSED,            "CMD_COMPRESSED",            R::Field16,   0,   1,  0, P::None,            4},
  {CMD_JPEG,                  "CMD_JPEG",                  R::Field16,   0,   1,  0, P::None,            17},
  {CMD_JPEG_MORE,             "CMD_JPEG_MORE",             R::Field16,   0,   1,  0, P::None,            3},
  {CMD_FILL_PATH_BK,          "CMD_FILL_PATH_BK",          R::Field16,   0,   1,  0, P::WindowOffscreen, 21},
  {CMD_CLIPBOARD_READY,       "CMD_CLIPBOARD_READY",       R::Field16,   0,   1,  0, P::None,            3},
  {CMD_CLIPBOARD_DATA,        "CMD_CLIPBOARD_DATA",        R::Field32,   0,   2,  0, P::None,            6},
  {CMD_TRANSPARENT_BLT,       "CMD_TRANSPARENT_BLT",       R::Field16,   0,   1,  0, P::WindowOffscreen, 32},
  {CMD_ALPHA_BLEND,           "CMD_ALPHA_BLEND",           R::Field16,   0,   1,  0, P::WindowOffscreen, 32},
  {CMD_INACTIVITY_END,        "CMD_INACTIVITY_END",        R::Fixed,     3,   0,  0, P::None,            1},
  {CMD_GLYPH_FONT_HELD,       "CMD_GLYPH_FONT_HELD",       R::Fixed,     9,   0,  0, P::None,            9},
  {CMD_QT_BUFFER,             "CMD_QT_BUFFER",             R::Fixed,     5,   0,  0, P::None,            5},
  {CMD_QT_APPEND,             "CMD_QT_APPEND",             R::Field32,   5,   1,  0, P::None,            5},
  {CMD_QT_DECOMPRESS,         "CMD_QT_DECOMPRESS",         R::Field32,   13,  9,  0, P::Window,          13},
  {CMD_QT_INIT,               "CMD_QT_INIT",               R::Fixed,     10,  0,  0, P::None,            10},
  {CMD_DIB_ROWS_CONVERT,      "CMD_DIB_ROWS_CONVERT",      R::Continued, 0,   0,  0, P::None,            11},
};
// clang-format on

constexpr std::array<OrderInfo, 256> buildTable() {
  std::array<OrderInfo, 256> table{};
  for (size_t code = 0; code < table.size(); ++code)
    table[code].code = uint8_t(code);
  for (const Row& r : kRows) {
    table[r.code] = OrderInfo{r.code, r.name, r.rule, r.base, r.at, r.unit, r.passes, r.fixedPart};
  }
  return table;
}

constexpr std::array<OrderInfo, 256> kTable = buildTable();

int64_t specialLength(const OrderBytes& o) {
  switch (o.u8(0)) {
    case CMD_OLD_BITMAP: {
      const int64_t product = int64_t(o.i16(5)) * o.i16(7) * o.u8(9);
      return 11 + (product & 0xFFFF);
    }
    case CMD_FONT: {
      // The face name ends at its NUL; without one the order runs past the
      // message.
      const auto name = o.from(20);
      for (size_t k = 0; k < name.size(); ++k) {
        if (name[k] == 0) return int64_t(20 + k + 1);
      }
      return int64_t(o.size()) + 1;
    }
    case CMD_CURSOR_MONO:
      return 14 + 2 * int64_t(o.u16(8)) * o.u16(10);
    case CMD_DDB_CREATE: {
      const int64_t height = o.i16(5) < 0 ? -int64_t(o.i16(5)) : o.i16(5);
      const int64_t rowBytes = height == 0 ? 0 : int64_t(o.u32(11)) / height;
      return 17 + int64_t(o.u16(7)) * rowBytes;
    }
    case CMD_DIB_CREATE: {
      const uint8_t bits = o.u8(9);
      const uint8_t compression = bits == 0 ? 0 : o.u8(10);
      if (compression == 3) return 29;
      if (compression == 0) return 17;
      const int64_t size = o.u32(11);
      return 17 + (size + 17 > 32758 ? 16384 : size);
    }
    case CMD_DIB_ROWS:
      return 11 + dibRowsFirstOrderRows(o.u16(7), o.u16(9)) * int64_t(o.u16(7));
    case CMD_GLYPH_TEXT_DX:
    case CMD_GLYPH_TEXT: {
      const int64_t n = o.u16(14);
      const int64_t handles = (o.u16(16) & 0x10) ? 2 * n : n;
      return 34 + handles + (o.u8(0) == CMD_GLYPH_TEXT_DX ? 2 * n : 0);
    }
    case CMD_FB_CREATE: {
      const uint16_t bits = o.u16(15);
      return 41 + (bits <= 8 ? int64_t(4) << bits : 0);
    }
    default:
      return kEndsBatch;
  }
}

}  // namespace

const OrderInfo& orderInfo(uint8_t code) {
  return kTable[code];
}

int64_t dibRowsPerOrder(uint16_t bytesPerRow, uint16_t rows) {
  if (uint32_t(bytesPerRow) * rows < 32748) return rows;
  return 16384 / bytesPerRow;  // bytesPerRow > 0 here
}

int64_t dibRowsFirstOrderRows(uint16_t bytesPerRow, uint16_t rows) {
  const int64_t perOrder = dibRowsPerOrder(bytesPerRow, rows);
  return perOrder < rows ? perOrder : rows;
}

int64_t orderLength(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return kEndsBatch;
  const OrderBytes o(bytes);
  const OrderInfo& info = kTable[bytes[0]];
  int64_t length = kEndsBatch;
  if (info.name == nullptr) {
    if (bytes[0] < kFirstSkippableCode) return kEndsBatch;
    length = o.u16(1);
  } else {
    switch (info.rule) {
      case R::Fixed:
        length = info.base;
        break;
      case R::Count:
        length = info.base + int64_t(info.unit) * o.u16(info.at);
        break;
      case R::Field16:
        length = info.base + int64_t(o.u16(info.at));
        break;
      case R::Field32:
        length = info.base + int64_t(o.u32(info.at));
        break;
      case R::Special:
        length = specialLength(o);
        break;
      case R::Continued:
        return kContinuedLength;
      case R::EndsBatch:
        return kEndsBatch;
    }
  }
  return length > 0 ? length : kEndsBatch;
}

}  // namespace zel::remoteview
