// The display orders an agent sends on the remote-control channel: their
// codes, the rule that gives each order's length, and on which surfaces each
// is replayed and in what order.
//
// Cutting a message into orders needs no session state except for the
// continuation orders, whose length follows from the transfer the previous
// order began; their handlers report the length they used.
#pragma once

#include <cstdint>
#include <span>

namespace zel::remoteview {

enum OrderCode : uint8_t {
  CMD_OLD_BITMAP = 102,
  CMD_OLD_BIG_BITMAP = 103,
  CMD_OLD_BIG_BITMAP_BITS = 104,
  CMD_BRUSH = 106,
  CMD_FONT = 107,
  CMD_TEXT_DX = 108,
  CMD_TEXT = 109,
  CMD_POLYLINE = 110,
  CMD_PEN = 111,
  CMD_ATTRIBUTES = 112,
  CMD_POINTER_POS = 113,
  CMD_CURSOR_MONO = 114,
  CMD_CURSOR_SELECT = 115,
  CMD_SAVE_BITS = 116,
  CMD_RESTORE_BITS = 117,
  CMD_FREE_BITS = 118,
  CMD_DDB_CREATE = 119,
  CMD_DDB_MORE = 120,
  CMD_PALETTE_RGB = 121,
  CMD_LINE_BRUSH = 122,
  CMD_HLINES = 123,
  CMD_DIB_CREATE = 124,
  CMD_DIB_MORE = 125,
  CMD_DIB_COLOURS_INDEX = 126,
  CMD_DIB_COLOURS_RGB = 127,
  CMD_DIB_COLOURS_DEFAULT = 128,
  CMD_DIB_DRAW = 129,
  CMD_SCREEN_SIZE = 130,
  CMD_PIXEL = 131,
  CMD_STRETCH_BLT = 132,
  CMD_FILL_RECT = 133,
  CMD_TEXT_SCREEN = 134,
  CMD_TEXT_MODE = 135,
  CMD_TEXT_CURSOR = 137,
  CMD_AGENT_SWITCH = 138,
  CMD_DIB_STRETCH = 139,
  CMD_DIB_FREE = 140,
  CMD_DDB_FREE = 141,
  CMD_XLATE_TABLE = 143,
  CMD_XLATE_SELECT = 144,
  CMD_XLATE_NONE = 145,
  CMD_SCREEN_TO_SLOT = 146,
  CMD_POLYGON_ALT = 147,
  CMD_POLYGON_WINDING = 148,
  CMD_PALETTE_16 = 149,
  CMD_CACHE_RESET = 150,
  CMD_KEY_LEDS = 151,
  CMD_BRUSH_ORG = 152,
  CMD_PALETTE_ENTRIES = 153,
  CMD_BITBLT = 154,
  CMD_BITBLT_TO_SLOT = 155,
  CMD_SRCCOPY = 156,
  CMD_SRCCOPY_TO_SLOT = 157,
  CMD_SRCCOPY_SMALL = 158,
  CMD_SRCCOPY_SMALL_TO_SLOT = 159,
  CMD_PATBLT = 160,
  CMD_PATBLT_TO_SLOT = 161,
  CMD_PATBLT_SMALL = 162,
  CMD_PATBLT_SMALL_TO_SLOT = 163,
  CMD_SESSION_END = 164,
  CMD_DIB_ROWS = 166,
  CMD_DIB_ROWS_MORE = 167,
  CMD_GLYPH_FONT = 168,
  CMD_GLYPH = 169,
  CMD_GLYPH_TEXT_DX = 170,
  CMD_GLYPH_TEXT = 171,
  CMD_FB_CREATE = 172,
  CMD_FB_RLE = 173,
  CMD_CURSOR_COLOUR = 174,
  CMD_FB_XOR = 175,
  CMD_FB_SHOW = 177,
  CMD_SPANS = 178,
  CMD_TEXT_FONT = 179,
  CMD_KEYBOARD_INFO = 180,
  CMD_RESET_SECURITY = 181,
  CMD_FB_LZ = 182,
  CMD_DIB_SECTION = 183,
  CMD_STROKE_PATH = 184,
  CMD_FILL_PATH = 185,
  CMD_EXT_PEN = 186,
  CMD_DIB_SECTION_BITS = 187,
  CMD_SESSION_CLOSED = 188,
  CMD_MASKBLT = 190,
  CMD_COMPRESSED = 191,
  CMD_JPEG = 192,
  CMD_JPEG_MORE = 193,
  CMD_FILL_PATH_BK = 194,
  CMD_CLIPBOARD_READY = 198,
  CMD_CLIPBOARD_DATA = 199,
  CMD_TRANSPARENT_BLT = 200,
  CMD_ALPHA_BLEND = 201,
  CMD_INACTIVITY_END = 202,
  CMD_GLYPH_FONT_HELD = 203,
  CMD_QT_BUFFER = 204,
  CMD_QT_APPEND = 205,
  CMD_QT_DECOMPRESS = 206,
  CMD_QT_INIT = 207,
  CMD_DIB_ROWS_CONVERT = 208,
};

// On which surfaces an order is replayed, first pass first.
enum class Passes : uint8_t {
  None,             // no drawing
  OffscreenWindow,  // offscreen bitmap, then window
  WindowOffscreen,  // window, then offscreen bitmap
  Window,           // window only (the handler may draw offscreen itself)
  Offscreen,        // offscreen bitmap only (the handler may copy to the window itself)
};

enum class Pass : uint8_t { None, Offscreen, Window };

enum class LengthRule : uint8_t {
  Fixed,      // `base`
  Count,      // base + unit x (u16 at `at`)
  Field16,    // base + (u16 at `at`)
  Field32,    // base + (u32 at `at`)
  Special,    // computed from the order's own fields (orderLength knows how)
  Continued,  // follows from session state; the handler reports it
  EndsBatch,  // nothing after it in the message is processed
};

struct OrderInfo {
  uint8_t code = 0;
  const char* name = nullptr;  // null: not an order code
  LengthRule rule = LengthRule::Fixed;
  uint16_t base = 0;
  uint8_t at = 0;
  uint8_t unit = 0;
  Passes passes = Passes::None;
  // Bytes the handler reads at fixed offsets; an order cut shorter than this
  // by the end of its message is not run.
  uint16_t fixedPart = 1;
};

// The entry of `code`; its name is null for a code that is not an order.
const OrderInfo& orderInfo(uint8_t code);

// Codes at and above this one that are not orders carry their length as a
// u16 at offset 1 and are skipped by it; unknown codes below it end the batch.
inline constexpr uint8_t kFirstSkippableCode = 182;

// The length of the order at the start of `bytes` (the rest of the message)
// as far as the table and the order's own fields tell it:
//  > 0   the order's length (it may exceed bytes.size());
//  kContinuedLength  the handler reports it (the length depends on state);
//  kEndsBatch  the order (138, 164, an unknown code below 182, or a length
//              of 0 that cannot advance) ends the batch.
// A field that lies past the end of `bytes` reads as 0. Lengths never exceed
// what the fields can express, so they fit in 64 bits.
inline constexpr int64_t kContinuedLength = -1;
inline constexpr int64_t kEndsBatch = -2;
int64_t orderLength(std::span<const uint8_t> bytes);

// Rows of DIB data that one order 166 or 208 (or a continuation) carries: all
// of them when bytes per row x rows stays below 32,748, else 16,384 / bytes
// per row; and how many of them the first order holds.
int64_t dibRowsPerOrder(uint16_t bytesPerRow, uint16_t rows);
int64_t dibRowsFirstOrderRows(uint16_t bytesPerRow, uint16_t rows);

}  // namespace zel::remoteview
