// DIB sections (183) and the run-length data that fills them (187).
#include <algorithm>
#include <cstring>

#include "gdi/blit.h"
#include "gdi/dib_io.h"
#include "gdi/rop3.h"
#include "remoteview/caches/dib_slots.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

int64_t dibSection(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  DibSlot* slot = dibSlot(s, o.u16(4));
  if (!slot) return 0;
  slot->clear();
  const uint8_t bits = o.u8(12);
  const uint8_t compression = o.u8(13);
  gdi::DibHeader& h = slot->info.header;
  h.width = o.u16(6);
  h.height = o.i16(8);
  h.bitCount = bits == 0 ? 8 : bits;
  h.sizeImage = o.u32(14);
  h.colorsUsed = o.u16(18);
  const bool runLength = compression == 1 || compression == 2;
  if (compression == 3) {
    h.compression = gdi::Compression::BitFields;
    h.redMask = o.u32(20);
    h.greenMask = o.u32(24);
    h.blueMask = o.u32(28);
  }
  if (bits == 0) {
    slot->info.colors.assign(256, gdi::RgbQuad{});
    writeColourCube(o.u8(3), slot->info.colors);
  } else if (bits <= 8 && compression != 3) {
    const size_t entries = size_t(1) << bits;
    for (size_t i = 0; i < entries; ++i) {
      const size_t at = 20 + 4 * i;
      slot->info.colors.push_back(gdi::RgbQuad{o.u8(at), o.u8(at + 1), o.u8(at + 2), 0});
    }
  }
  if (runLength) {
    const uint64_t staged = h.sizeImage;
    if (!slot->stagingBytes.acquire(s.caches.budget, staged)) {
      s.trace(1, "ReceiveDIB: Failed to allocate memory, size %ld", long(staged));
      slot->clear();
      return 0;
    }
    slot->staging.assign(size_t(staged), 0);
    slot->stagingCompression = gdi::Compression(compression);
    const uint64_t pixels = uint64_t(h.width) * uint64_t(h.absHeight());
    h.sizeImage = uint32_t(std::min<uint64_t>(compression == 1 ? pixels : pixels / 2, UINT32_MAX));
  }
  const uint64_t sectionBytes = h.stride() * uint64_t(h.absHeight());
  if (!gdi::validHeader(h) || !slot->sectionBytes.acquire(s.caches.budget, sectionBytes)) {
    s.trace(1, "ReceiveDIB: Failed to allocate memory, size %ld", long(sectionBytes));
    return 0;
  }
  slot->section = gdi::Surface::createDib(h, slot->info.colors);
  if (!slot->section) {
    slot->sectionBytes.release();
    return 0;
  }
  slot->present = true;
  return 0;
}

int64_t dibSectionBits(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  if (!pass.first) return 0;
  DibSlot* slot = dibSlot(s, o.u8(7));
  if (!slot || slot->staging.empty() || !slot->section) return 0;
  const uint32_t offset = o.u32(3);
  const uint16_t length = o.u16(1);
  const size_t chunk = length > 17 ? size_t(length) - 17 : 0;
  const auto data = o.tail(17, chunk);
  if (offset < slot->staging.size()) {
    copyInto(slot->staging.data() + offset, slot->staging.size() - offset, data);
  }
  if (uint64_t(offset) + chunk < slot->staging.size()) return 0;

  gdi::BitmapInfo info = slot->info;
  info.header.compression = slot->stagingCompression;
  info.header.sizeImage = uint32_t(slot->staging.size());
  const uint32_t rows = uint32_t(info.header.absHeight());
  ScreenState& screen = s.screen;
  if (o.u8(8) != 0) {
    const int32_t x = o.i32(9), y = o.i32(13);
    const gdi::Rect onWindow = gdi::Rect::fromSize(
        int64_t(x) - screen.origin.x, int64_t(y) - screen.origin.y, info.header.width, rows);
    if (screen.offscreenDc) {
      gdi::setDIBitsToDevice(*screen.offscreenDc, x, y, uint32_t(info.header.width), rows, 0, 0, 0,
                             rows, slot->staging, info, gdi::ColorUse::Rgb);
      if (screen.windowDc) {
        gdi::bitBlt(*screen.windowDc, onWindow.left, onWindow.top, info.header.width, int32_t(rows),
                    screen.offscreenDc.get(), x, y, gdi::kSrcCopy);
      }
    } else if (screen.windowDc) {
      gdi::setDIBitsToDevice(*screen.windowDc, onWindow.left, onWindow.top,
                             uint32_t(info.header.width), rows, 0, 0, 0, rows, slot->staging, info,
                             gdi::ColorUse::Rgb);
    }
    if (screen.windowDc) screen.noteWindowDrawn(onWindow);
  } else {
    gdi::setDIBits(screen.memoryDc.get(), *slot->section, 0, rows, slot->staging, info,
                   gdi::ColorUse::Rgb);
  }
  slot->staging = {};
  slot->stagingBytes.release();
  return 0;
}

}  // namespace

void registerDibSectionOrders(HandlerTable& table) {
  table.set(CMD_DIB_SECTION, dibSection);
  table.set(CMD_DIB_SECTION_BITS, dibSectionBits);
}

}  // namespace zel::remoteview
