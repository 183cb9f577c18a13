// The DIB cache: creating device-independent bitmaps (124, 125), their
// colour tables (126, 127, 128), drawing them (129, 139) and freeing them
// (140).
#include <algorithm>
#include <cstring>

#include "gdi/blit.h"
#include "gdi/dib_io.h"
#include "gdi/rop3.h"
#include "remoteview/caches/dib_slots.h"
#include "remoteview/draw/brush_selection.h"
#include "remoteview/draw/drawing_state.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

constexpr uint32_t kSkipSlot = 253;

uint32_t colourTableEntries(uint8_t bits, uint8_t compression) {
  if (compression == 3) return 0;  // three masks instead
  if (bits == 0) return 256;
  if (bits == 24 || bits == 32 || bits > 8) return 0;
  return 1u << bits;
}

int64_t dibCreate(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  TransferState& t = s.caches.transfer;
  const uint16_t slotNumber = o.u16(1);
  const uint8_t bits = o.u8(9);
  const uint8_t compression = bits == 0 ? 0 : o.u8(10);
  const uint32_t imageSize = o.u32(11);
  t.dibSlot = -1;
  t.dibBytesRemaining = imageSize;
  t.dibChunk = (compression == 0 || compression == 3)
                   ? 0
                   : (uint64_t(imageSize) + 17 > 32758 ? 16384 : imageSize);
  t.dibWrite = 0;
  DibSlot* slot = dibSlot(s, slotNumber);
  if (!slot) return 0;
  slot->clear();
  gdi::DibHeader& h = slot->info.header;
  h.width = o.u16(3);
  h.height = o.i16(5);
  h.bitCount = bits == 0 ? 8 : bits;
  h.compression = gdi::Compression(compression);
  h.sizeImage = imageSize;
  h.colorsUsed = bits == 0 ? 256 : o.u16(15);
  slot->info.colors.assign(colourTableEntries(bits, compression), gdi::RgbQuad{});
  if (bits == 0) writeColourCube(o.u8(10), slot->info.colors);
  if (compression == 3) {
    h.redMask = o.u32(17);
    h.greenMask = o.u32(21);
    h.blueMask = o.u32(25);
  }
  // Uncompressed pictures live in a DIB section with room for every row,
  // whatever the image size says; run-length data is kept as it came.
  const bool runLength = compression == 1 || compression == 2;
  const uint64_t bitsBytes = runLength ? uint64_t(imageSize) : h.stride() * uint64_t(h.absHeight());
  const bool made = runLength ? allocateDibBlock(s, *slot, bitsBytes) : makeDibSection(s, *slot);
  if (!made) {
    s.trace(1, "ReceiveDIB: Failed to allocate memory, size %ld", long(bitsBytes));
    slot->clear();
    return 0;
  }
  t.dibSlot = slotNumber;
  t.dibGeneration = slot->generation;
  const auto first = o.tail(17, size_t(t.dibChunk));
  t.dibWrite = copyInto(slot->bits.data(), slot->bits.size(), first);
  return 0;
}

int64_t dibMore(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  TransferState& t = s.caches.transfer;
  t.dibBytesRemaining -= std::min(t.dibChunk, t.dibBytesRemaining);
  t.dibChunk = std::min(t.dibChunk, t.dibBytesRemaining);
  const auto chunk = o.tail(1, size_t(t.dibChunk));
  DibSlot* slot = t.dibSlot >= 0 ? dibSlot(s, uint32_t(t.dibSlot)) : nullptr;
  if (slot && slot->generation == t.dibGeneration && t.dibWrite < slot->bits.size()) {
    t.dibWrite +=
        copyInto(slot->bits.data() + t.dibWrite, slot->bits.size() - size_t(t.dibWrite), chunk);
  }
  return int64_t(1 + t.dibChunk);
}

// The slot of a colour order, or null with the trace.
DibSlot* colourSlot(ViewSession& s, const OrderBytes& o) {
  DibSlot* slot = dibSlot(s, o.u16(1));
  if (!slot || !slot->present) {
    s.trace(1, "Received colors for nonexistent bitmap %d", o.u16(1));
    return nullptr;
  }
  return slot;
}

// Entries of the slot's colour table that colour orders write.
size_t writableColours(const DibSlot& slot) {
  const uint32_t used = slot.info.header.colorsUsed;
  size_t n = used != 0 ? used : slot.info.colors.size();
  return std::min({n, size_t(256), slot.info.colors.size()});
}

int64_t dibColoursRgb(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  DibSlot* slot = colourSlot(s, o);
  if (!slot) return 0;
  const size_t n = std::min<size_t>(writableColours(*slot), o.u16(3));
  for (size_t i = 0; i < n && o.has(5 + 4 * i, 4); ++i) {
    const size_t at = 5 + 4 * i;
    slot->info.colors[i] = gdi::RgbQuad{o.u8(at), o.u8(at + 1), o.u8(at + 2), 0};
  }
  syncSectionColours(*slot);
  return 0;
}

int64_t dibColoursIndex(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  DibSlot* slot = colourSlot(s, o);
  if (!slot) return 0;
  ColourState& c = s.colour;
  const SharedTable state = c.paletteReceived   ? SharedTable::PaletteRgb
                            : c.hasPalette256() ? SharedTable::NearestIndexes
                                                : SharedTable::SixteenRgb;
  c.fillShared(state);
  const size_t n = std::min<size_t>(writableColours(*slot), o.u16(3));
  for (size_t i = 0; i < n && o.has(5 + 2 * i, 2); ++i) {
    const uint16_t index = o.u16(5 + 2 * i);
    if (index >= 256) continue;
    gdi::RgbQuad q{};
    if (state == SharedTable::NearestIndexes) {
      if (index < 16) q = gdi::quadOf(c.entryColour(c.sharedIndexes[index]));
    } else {
      q = c.sharedRgb[index];
    }
    slot->info.colors[i] = q;
  }
  syncSectionColours(*slot);
  return 0;
}

int64_t dibColoursDefault(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  DibSlot* slot = colourSlot(s, o);
  if (!slot) return 0;
  const uint16_t count = o.u16(3);
  std::vector<gdi::RgbQuad> table;
  if (count == 2) {
    table = {gdi::RgbQuad{0, 0, 0, 0}, gdi::RgbQuad{255, 255, 255, 0}};
  } else if (count == 16) {
    table.assign(std::begin(gdi::kSixteenColors), std::end(gdi::kSixteenColors));
  } else if (count == 256) {
    for (size_t i = 0; i < 256; ++i)
      table.push_back(gdi::quadOf(s.colour.entryColour(i)));
  } else {
    s.trace(1, "Invalid color count %d in using default colors", count);
    return 0;
  }
  const size_t n = std::min(writableColours(*slot), table.size());
  std::copy_n(table.begin(), n, slot->info.colors.begin());
  syncSectionColours(*slot);
  return 0;
}

int64_t dibFree(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint16_t slot = o.u16(1);
  if (slot >= kDibSlots) {
    s.trace(1, "ERROR: We were asked to free DIB index %d!", slot);
    return 0;
  }
  s.caches.dib[slot].clear();
  return 0;
}

bool drawable(const DibSlot& slot) {
  const gdi::DibHeader& h = slot.info.header;
  return slot.present && !(h.compression != gdi::Compression::Rgb && h.sizeImage == 0);
}

// The header and table a drawing uses for a slot (sections draw their
// uncompressed pixels).
std::span<const uint8_t> slotBits(DibSlot& slot) {
  return slot.pixels();
}

// Direct-colour sections are copied as bitmaps; the rest go through the DIB
// calls with their colour tables.
bool copiesDirectly(const DibSlot& slot) {
  return slot.section && !slot.sectionIsDevice && slot.section->bitsPerPixel() > 8;
}

// Runs `transfer` with the slot's section selected in the session's memory
// device context.
template <typename Transfer>
void withSection(ViewSession& s, DibSlot& slot, Transfer transfer) {
  gdi::DeviceContext& memory = *s.screen.memoryDc;
  auto previous = memory.selectBitmap(slot.section);
  transfer(memory);
  if (previous) memory.selectBitmap(std::move(previous));
}

int64_t dibDraw(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  const uint16_t number = o.u16(1);
  if (number == kSkipSlot || !pass.dc) return 0;
  DibSlot* slot = dibSlot(s, number);
  if (!slot || !drawable(*slot)) return 0;
  s.colour.invalidateShared();
  const int32_t x = o.i16(7), y = o.i16(9);
  const uint16_t rows = o.u16(11);
  const int16_t cl = o.i16(13), ct = o.i16(15), cr = o.i16(17), cb = o.i16(19);
  gdi::DeviceContext& dc = *pass.dc;
  SavedDc restore(dc);
  dc.setBkColor(s.colour.translate(o.u32(21)));
  dc.setTextColor(s.colour.translate(o.u32(25)));
  applyOrderClip(dc, cl, ct, cr, cb, pass.shift);
  const gdi::DibHeader& h = slot->info.header;
  const int32_t width = h.width;
  gdi::Rect dest = gdi::Rect::fromSize(x, y, width, rows);
  if (!(cl == -1 && cr == -1)) dest = dest.intersect(gdi::Rect{cl, ct, cr, cb});
  if (copiesDirectly(*slot)) {
    withSection(s, *slot, [&](gdi::DeviceContext& memory) {
      gdi::bitBlt(dc, x - pass.shift.x, y - pass.shift.y, width, rows, &memory, 0,
                  int32_t(gdi::dibSourceTop(h, 0, rows, rows)), gdi::kSrcCopy);
    });
    if (pass.pass == Pass::Window)
      s.screen.noteWindowDrawn(dest.offset(-pass.shift.x, -pass.shift.y));
    return 0;
  }
  if (pass.pass == Pass::Window) {
    gdi::setDIBitsToDevice(dc, x - pass.shift.x, y - pass.shift.y, uint32_t(width), rows, 0, 0, 0,
                           rows, slotBits(*slot), slot->info, gdi::ColorUse::Rgb);
    s.screen.noteWindowDrawn(dest.offset(-pass.shift.x, -pass.shift.y));
    return 0;
  }
  // Offscreen: what the window shows of the rectangle is already right.
  ScreenState& screen = s.screen;
  const gdi::Rect visible = gdi::Rect::fromSize(screen.origin.x, screen.origin.y,
                                                screen.client.width, screen.client.height);
  if (screen.focus && screen.windowDc && !dest.empty() && dest.intersect(visible) == dest) {
    gdi::bitBlt(dc, dest.left, dest.top, int32_t(dest.width()), int32_t(dest.height()),
                screen.windowDc.get(), dest.left - screen.origin.x, dest.top - screen.origin.y,
                gdi::kSrcCopy);
    return 0;
  }
  gdi::stretchDIBits(dc, x, y, width, rows, 0, 0, width, rows, slotBits(*slot), slot->info,
                     gdi::ColorUse::Rgb, gdi::kSrcCopy);
  return 0;
}

int64_t dibStretch(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  const uint16_t number = o.u16(2);
  if (number == kSkipSlot || !pass.dc) return 0;
  DibSlot* slot = dibSlot(s, number);
  if (!slot || !drawable(*slot)) return 0;
  const int32_t dx = o.i16(4) - pass.shift.x, dy = o.i16(6) - pass.shift.y;
  const int32_t dw = o.i16(8), dh = o.i16(10);
  const int32_t sx = o.i16(12), sy = o.i16(14), sw = o.i16(16), sh = o.i16(18);
  const uint32_t rop = o.u32(20);
  gdi::DeviceContext& dc = *pass.dc;
  SavedDc restore(dc);
  applyOrderClip(dc, o.i16(24), o.i16(26), o.i16(28), o.i16(30), pass.shift);
  dc.setBkColor(s.colour.translate(o.u32(32)));
  dc.setTextColor(s.colour.translate(o.u32(36)));
  ScreenState& screen = s.screen;
  const gdi::Rect dest = gdi::stretchedRect(dx, dy, dw, dh, sw, sh);
  if (pass.pass == Pass::Window && screen.offscreenDc) {
    // The offscreen pass drew it; the window shows the same pixels.
    gdi::bitBlt(dc, dest.left, dest.top, int32_t(dest.width()), int32_t(dest.height()),
                screen.offscreenDc.get(), dest.left + pass.shift.x, dest.top + pass.shift.y,
                gdi::kSrcCopy);
  } else {
    BrushSelection brush(s, dc, o.u8(1), pass);
    if (copiesDirectly(*slot)) {
      withSection(s, *slot, [&](gdi::DeviceContext& memory) {
        gdi::stretchBlt(dc, dx, dy, dw, dh, &memory, sx,
                        int32_t(gdi::dibSourceTop(slot->info.header, sy, sh, dh)), sw, sh, rop);
      });
    } else {
      gdi::stretchDIBits(dc, dx, dy, dw, dh, sx, sy, sw, sh, slotBits(*slot), slot->info,
                         gdi::ColorUse::Rgb, rop);
    }
  }
  if (pass.pass == Pass::Window) s.screen.noteWindowDrawn(dest);
  return 0;
}

}  // namespace

void registerDibOrders(HandlerTable& table) {
  table.set(CMD_DIB_CREATE, dibCreate);
  table.set(CMD_DIB_MORE, dibMore);
  table.set(CMD_DIB_COLOURS_INDEX, dibColoursIndex);
  table.set(CMD_DIB_COLOURS_RGB, dibColoursRgb);
  table.set(CMD_DIB_COLOURS_DEFAULT, dibColoursDefault);
  table.set(CMD_DIB_DRAW, dibDraw);
  table.set(CMD_DIB_STRETCH, dibStretch);
  table.set(CMD_DIB_FREE, dibFree);
}

}  // namespace zel::remoteview
