// The bit-block transfer family (154..163): the compact copy and pattern
// forms are expanded to the full form and drawn by one routine, onto the
// pass's surface or into a cached bitmap, from the screen, a cached bitmap
// or no source.
#include <optional>

#include "gdi/blit.h"
#include "gdi/rop3.h"
#include "remoteview/draw/bitmap_refs.h"
#include "remoteview/draw/brush_selection.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

// One form for every order of the family. The defaults mean a source copy with no source bitmap,
// no brush, white background, black text and the pass's surface as destination.
struct Blit {
  int32_t x = 0, y = 0, sx = 0, sy = 0, width = 0, height = 0;
  uint32_t rop = gdi::kSrcCopy;
  uint32_t bk = 0xFFFFFF, text = 0;
  uint32_t source = kNoBitmapRef;
  uint8_t brush = kNoBrush;
  std::optional<uint32_t> destination;
};

// Every code reads its position from offsets 1 and 3. The small forms read unsigned bytes, so
// their sizes and source offsets run 0..255, while the full forms use signed 16-bit values.
Blit expand(const OrderBytes& o) {
  Blit b;
  const uint8_t code = o.u8(0);
  b.x = o.i16(1);
  b.y = o.i16(3);
  size_t destinationAt = 0;
  switch (code) {
    case CMD_BITBLT:
    case CMD_BITBLT_TO_SLOT:
      b.sx = o.i16(5);
      b.sy = o.i16(7);
      b.width = o.i16(9);
      b.height = o.i16(11);
      b.rop = o.u32(13);
      b.bk = o.u32(17);
      b.text = o.u32(21);
      b.source = o.u8(25);
      b.brush = o.u8(26);
      destinationAt = 27;
      break;
    case CMD_SRCCOPY:
    case CMD_SRCCOPY_TO_SLOT:
      b.sx = o.i16(5);
      b.sy = o.i16(7);
      b.width = o.i16(9);
      b.height = o.i16(11);
      b.source = o.u8(13);
      destinationAt = 14;
      break;
    case CMD_SRCCOPY_SMALL:
    case CMD_SRCCOPY_SMALL_TO_SLOT:
      b.sx = o.u8(5);
      b.sy = o.u8(6);
      b.width = o.u8(7);
      b.height = o.u8(8);
      b.source = o.u8(9);
      destinationAt = 10;
      break;
    case CMD_PATBLT:
    case CMD_PATBLT_TO_SLOT:
      b.width = o.i16(5);
      b.height = o.i16(7);
      b.rop = gdi::kPatCopy;
      b.brush = o.u8(9);
      destinationAt = 10;
      break;
    // Any code not named above takes this layout.
    default:  // CMD_PATBLT_SMALL, CMD_PATBLT_SMALL_TO_SLOT
      b.width = o.u8(5);
      b.height = o.u8(6);
      b.rop = gdi::kPatCopy;
      b.brush = o.u8(7);
      destinationAt = 8;
      break;
  }
  // The odd codes of the family draw into a cached bitmap.
  if (((code - CMD_BITBLT) & 1) != 0) b.destination = o.u8(destinationAt);
  return b;
}

// Sets the order's colours on a context for the transfer and puts the
// previous ones back afterwards.
class Colours {
 public:
  // The members are set in declaration order, background before text. Each set returns the old
  // colour, which the destructor restores.
  Colours(gdi::DeviceContext& dc, gdi::ColorRef bk, gdi::ColorRef text)
      : dc_(dc), bk_(dc.setBkColor(bk)), text_(dc.setTextColor(text)) {}
  ~Colours() {
    dc_.setBkColor(bk_);
    dc_.setTextColor(text_);
  }
  Colours(const Colours&) = delete;
  Colours& operator=(const Colours&) = delete;

 private:
  gdi::DeviceContext& dc_;
  gdi::ColorRef bk_, text_;
};

void transfer(ViewSession& s, const Blit& b, gdi::DeviceContext& dst, const DrawPass& pass,
              gdi::DeviceContext* src, int32_t sx, int32_t sy) {
  // The brush is selected before the transfer so pattern operations use it.
  BrushSelection brush(s, dst, b.brush, pass);
  // The colours are translated once and set on both contexts, so colour conversion between them
  // agrees.
  const gdi::ColorRef bk = s.colour.translate(b.bk), text = s.colour.translate(b.text);
  Colours dstColours(dst, bk, text);
  std::optional<Colours> srcColours;
  // When source and destination are one context, only one Colours is made. A second would save the
  // order's colours and restore them over the originals.
  if (src && src != &dst) srcColours.emplace(*src, bk, text);
  gdi::bitBlt(dst, b.x, b.y, b.width, b.height, src, sx, sy, b.rop);
}

int64_t blit(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  Blit b = expand(o);
  ScreenState& screen = s.screen;
  // The window pass skips orders drawn into a cached bitmap and shifts only the destination;
  // source coordinates stay as sent.
  if (pass.pass == Pass::Window) {
    if (b.destination) return 0;
    b.x -= pass.shift.x;
    b.y -= pass.shift.y;
  }
  // The destination: the pass's surface, or a cached bitmap.
  std::shared_ptr<gdi::Surface> destBitmap;
  if (b.destination) {
    destBitmap = destinationBitmap(s, *b.destination);
    if (!destBitmap) return 0;
  } else if (!pass.dc) {
    return 0;
  }
  // srcDc is declared after destDc, so it is destroyed and pooled first.
  std::optional<BitmapDc> destDc;
  if (destBitmap) destDc.emplace(s, destBitmap);
  gdi::DeviceContext& dst = destDc ? destDc->dc() : *pass.dc;

  int32_t sx = b.sx, sy = b.sy;
  gdi::DeviceContext* src = nullptr;
  std::optional<BitmapDc> srcDc;
  if (b.source == kScreenRef) {
    s.trace(2, "Screen to screen!  %d %d %d %d, from %d %d Over %d Up %d", b.x, b.y, b.width,
            b.height, b.sx, b.sy, b.x - b.sx, b.sy - b.y);
    if (b.destination) s.trace(2, "DESTBM: %d", int(*b.destination));
    src = screen.screenDc();
    if (!screen.offscreenDc) {
      // Without an offscreen context, source coordinates move from screen to window space. With
      // origin (100, 50), a source at (120, 70) is read at (20, 20).
      sx -= screen.origin.x;
      sy -= screen.origin.y;
    }
  } else {
    SourcePicture picture = sourcePicture(s, b.source, "BitBlt");
    if (!picture.usable) return 0;
    if (picture.bitmap && picture.bitmap == destBitmap) {
      // The bitmap is already selected into dst, so dst serves as the source instead of selecting
      // it into a second context.
      src = &dst;
    } else if (picture.bitmap) {
      srcDc.emplace(s, std::move(picture.bitmap));
      src = &srcDc->dc();
    }
  }
  transfer(s, b, dst, pass, src, sx, sy);
  if (pass.pass == Pass::Window) {
    // Normalised because the signed width or height may be negative.
    screen.noteWindowDrawn(gdi::Rect::fromSize(b.x, b.y, b.width, b.height).normalized());
  }
  return 0;
}

}  // namespace

void registerBlitOrders(HandlerTable& table) {
  // Every code of the family goes to blit, and expand tells the layouts apart.
  for (uint8_t code = CMD_BITBLT; code <= CMD_PATBLT_SMALL_TO_SLOT; ++code)
    table.set(code, blit);
}

}  // namespace zel::remoteview
