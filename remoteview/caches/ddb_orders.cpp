// The DDB cache: creating device bitmaps from device-independent rows (119,
// 120), freeing them (141), copying screen areas into slots (146), and
// rebuilding bitmaps for a new translation table before they are drawn.
#include <algorithm>
#include <cstring>

#include "gdi/blit.h"
#include "gdi/dib_io.h"
#include "gdi/rop3.h"
#include "remoteview/caches/ddb_slots.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

uint64_t deviceBytes(const ViewSession& s, uint32_t width, uint32_t height) {
  const uint64_t bits = uint64_t(s.screen.display->bitsPerPixel());
  return (bits * width + 31) / 32 * 4 * height;
}

// A bitmap compatible with the display, counted against the budget.
std::shared_ptr<gdi::Surface> makeDeviceBitmap(ViewSession& s, BudgetedBytes& bytes, uint32_t width,
                                               uint32_t height) {
  if (width == 0 || height == 0) return nullptr;
  if (!bytes.acquire(s.caches.budget, deviceBytes(s, width, height))) return nullptr;
  auto bitmap = gdi::Surface::createDevice(*s.screen.display, int32_t(width), int32_t(height));
  if (!bitmap) bytes.release();
  return bitmap;
}

std::shared_ptr<gdi::Surface> makeMonochrome(ViewSession& s, BudgetedBytes& bytes, uint32_t width,
                                             uint32_t height) {
  if (width == 0 || height == 0) return nullptr;
  if (!bytes.acquire(s.caches.budget, (uint64_t(width) + 31) / 32 * 4 * height)) return nullptr;
  auto bitmap = gdi::Surface::createMonochrome(int32_t(width), int32_t(height));
  if (!bitmap) bytes.release();
  return bitmap;
}

// The foreground table of a bitmap on a palette device: for each pixel value
// the logical-palette entry that shows it. Shared while the palette stays.
void takeForeground(ViewSession& s, DdbSlot& slot) {
  ColourState& c = s.colour;
  if (!c.display.paletteDevice || !slot.bitmap) return;
  if (c.sharedForeground) {
    slot.foreground = c.sharedForeground;
    return;
  }
  gdi::BitmapInfo probe;
  probe.header.width = slot.bitmap->width();
  probe.header.height = 1;
  probe.header.bitCount = 8;
  std::vector<uint8_t> row(size_t(probe.header.stride()));
  auto table = std::make_shared<ForegroundTable>();
  if (gdi::getDIBits(*s.screen.memoryDc, *slot.bitmap, 0, 1, row, probe,
                     gdi::ColorUse::PaletteIndexes) == 0 ||
      probe.indexes.size() < 256) {
    s.trace(1, "Unable to alloc mem to create foreground trans table.");
    return;
  }
  std::copy_n(probe.indexes.begin(), 256, table->indexes.begin());
  c.sharedForeground = table;
  slot.foreground = table;
}

// The header and colour table for the rows of the current DDB transfer.
void fillTransferColours(ViewSession& s, gdi::BitmapInfo& info, gdi::ColorUse& use, int bits,
                         int levels) {
  ColourState& c = s.colour;
  info.colors.clear();
  info.indexes.clear();
  use = gdi::ColorUse::Rgb;
  if (bits == 0) {
    info.colors.assign(256, gdi::RgbQuad{});
    writeColourCube(levels, info.colors);
    c.invalidateShared();
    return;
  }
  SharedTable state = SharedTable::Invalid;
  if (bits == 1) {
    state = SharedTable::BlackWhite;
  } else if (bits < 8) {
    state = c.hasPalette256() ? SharedTable::NearestIndexes : SharedTable::SixteenRgb;
  } else if (bits == 8) {
    state = c.display.paletteDevice ? SharedTable::IdentityIndexes : SharedTable::PaletteRgb;
  } else {
    return;
  }
  c.fillShared(state);
  if (state == SharedTable::IdentityIndexes || state == SharedTable::NearestIndexes) {
    use = gdi::ColorUse::PaletteIndexes;
    info.indexes.assign(c.sharedIndexes.begin(), c.sharedIndexes.end());
  } else {
    info.colors.assign(c.sharedRgb.begin(), c.sharedRgb.end());
  }
}

void setRows(ViewSession& s, DdbSlot& slot, int64_t firstRow, int64_t rows,
             std::span<const uint8_t> data) {
  TransferState& t = s.caches.transfer;
  if (rows <= 0) return;
  if (!slot.keptBits.empty()) {
    const uint64_t at = uint64_t(firstRow) * t.ddbRowBytes;
    if (at >= slot.keptBits.size()) return;
    copyInto(slot.keptBits.data() + at, size_t(slot.keptBits.size() - at), data);
    return;
  }
  if (!slot.bitmap) return;
  gdi::setDIBits(s.screen.memoryDc.get(), *slot.bitmap, uint32_t(firstRow), uint32_t(rows), data,
                 t.ddbInfo, t.ddbUse);
}

int64_t ddbCreate(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  TransferState& t = s.caches.transfer;
  const uint16_t slotNumber = o.u16(1);
  const uint16_t width = o.u16(3);
  const int16_t signedHeight = o.i16(5);
  // Top-down data gives a negative height; the bitmap is as tall either way.
  const uint16_t height = uint16_t(signedHeight < 0 ? -int32_t(signedHeight) : signedHeight);
  const int32_t absHeight = signedHeight < 0 ? -int32_t(signedHeight) : signedHeight;
  const uint8_t bits = o.u8(9);
  const uint8_t compression = o.u8(10);
  const uint32_t imageSize = o.u32(11);

  gdi::DibHeader& h = t.ddbInfo.header;
  h = gdi::DibHeader{};
  h.width = width;
  h.height = signedHeight;
  h.bitCount = bits == 0 ? 8 : bits;
  h.compression = bits == 0 ? gdi::Compression::Rgb : gdi::Compression(compression);
  h.sizeImage = imageSize;
  h.colorsUsed = o.u16(15);
  t.ddbRowBytes = absHeight == 0 ? 0 : imageSize / uint32_t(absHeight);
  t.ddbRowsRemaining = absHeight;
  t.ddbRowsDone = 0;
  t.ddbRowsInOrder = o.u16(7);
  t.ddbSlot = slotNumber < kDdbSlots ? slotNumber : -1;
  fillTransferColours(s, t.ddbInfo, t.ddbUse, bits, compression);
  if (t.ddbSlot < 0) return 0;

  DdbSlot& slot = s.caches.ddb[size_t(slotNumber)];
  slot.clear();
  slot.width = width;
  slot.height = height;
  slot.translationUsed = s.colour.currentTranslation;
  slot.bytesPerRow = uint16_t(t.ddbRowBytes);
  const std::span<const uint8_t> rows =
      o.tail(17, uint64_t(t.ddbRowsInOrder) * t.ddbRowBytes > SIZE_MAX
                     ? SIZE_MAX
                     : size_t(t.ddbRowsInOrder) * t.ddbRowBytes);
  if (h.bitCount == 1) {
    slot.bitmap = makeMonochrome(s, slot.bitmapBytes, width, uint32_t(absHeight));
    slot.translationUsed = kTranslationMonochrome;
  } else {
    if (h.bitCount >= 8 && s.colour.currentTranslation >= 0) {
      if (slot.keptBytes.acquire(s.caches.budget, uint64_t(imageSize) + 1)) {
        slot.keptBits.assign(size_t(imageSize) + 1, 0);
        slot.keptHeader = h;
        copyInto(slot.keptBits.data(), slot.keptBits.size(), rows);
        return 0;
      }
      s.trace(1, "DibToBitMap: Failed to allocate size %ld", long(imageSize) + 1);
    }
    slot.bitmap = makeDeviceBitmap(s, slot.bitmapBytes, width, height);
  }
  if (!slot.bitmap) {
    s.trace(1, "DibToBitMap: Failed to create bitmap (dimensions: %d by %d).", int(width),
            int(height));
    return 0;
  }
  setRows(s, slot, 0, t.ddbRowsInOrder, rows);
  if (t.ddbUse == gdi::ColorUse::PaletteIndexes &&
      s.colour.sharedState == SharedTable::IdentityIndexes) {
    takeForeground(s, slot);
  }
  return 0;
}

int64_t ddbMore(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  TransferState& t = s.caches.transfer;
  t.ddbRowsDone += t.ddbRowsInOrder;
  t.ddbRowsRemaining -= t.ddbRowsInOrder;
  t.ddbRowsInOrder = std::max<int64_t>(0, std::min(t.ddbRowsInOrder, t.ddbRowsRemaining));
  const uint64_t dataBytes = uint64_t(t.ddbRowsInOrder) * t.ddbRowBytes;
  if (t.ddbSlot >= 0) {
    DdbSlot& slot = s.caches.ddb[size_t(t.ddbSlot)];
    setRows(s, slot, t.ddbRowsDone, t.ddbRowsInOrder,
            o.tail(1, dataBytes > SIZE_MAX ? SIZE_MAX : size_t(dataBytes)));
  }
  return int64_t(1 + dataBytes);
}

int64_t ddbFree(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint16_t slot = o.u16(1);
  if (slot >= kDdbSlots) {
    s.trace(1, "ERROR: We were asked to free DDB index %d!", slot);
    return 0;
  }
  s.caches.ddb[slot].clear();
  return 0;
}

int64_t screenToSlot(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint16_t reference = o.u16(1);
  const bool toDib = (reference & 0x80) != 0;
  const int slotNumber = toDib ? (reference & 0x7F) : reference;
  const uint16_t destX = o.u16(3), srcX = o.u16(5), srcY = o.u16(7);
  const uint16_t width = o.u16(9), height = o.u16(11);
  if (toDib ? slotNumber >= kDibSlots : slotNumber >= kDdbSlots) return 0;
  std::shared_ptr<gdi::Surface> bitmap;
  if (toDib) {
    DibSlot& slot = s.caches.dib[size_t(slotNumber)];
    slot.section.reset();
    slot.sectionBytes.release();
    ++slot.generation;
    bitmap = makeDeviceBitmap(s, slot.sectionBytes, uint32_t(destX) + width, height);
    slot.section = bitmap;
    slot.sectionIsDevice = true;
  } else {
    DdbSlot& slot = s.caches.ddb[size_t(slotNumber)];
    slot.clear();
    bitmap = makeDeviceBitmap(s, slot.bitmapBytes, uint32_t(destX) + width, height);
    slot.bitmap = bitmap;
    slot.width = uint16_t(uint32_t(destX) + width);
    slot.height = height;
    slot.translationUsed = kTranslationMonochrome;
  }
  if (!bitmap) {
    s.trace(1, "Failed to create compatible bitmap dimensions %d by %d", int(destX + width),
            int(height));
    return 0;
  }
  if (!s.screen.offscreenDc) {
    s.trace(1, "I'm supposed to have an offscreen bitmap for this");
    return 0;
  }
  gdi::DeviceContext dc(s.screen.display);
  dc.selectPalette(s.screen.offscreenDc->palette());
  dc.selectBitmap(bitmap);
  gdi::bitBlt(dc, destX, 0, width, height, s.screen.offscreenDc.get(), srcX, srcY, gdi::kSrcCopy);
  return 0;
}

}  // namespace

bool prepareDdb(ViewSession& s, int slotNumber) {
  if (slotNumber < 0 || slotNumber >= kDdbSlots) return true;
  DdbSlot& slot = s.caches.ddb[size_t(slotNumber)];
  ColourState& c = s.colour;
  if (slot.translationUsed == kTranslationMonochrome) return true;
  if (slot.bitmap && slot.translationUsed == c.currentTranslation) return true;
  if (slot.keptBits.empty()) {
    if (!c.display.paletteDevice || !slot.bitmap) return slot.bitmap != nullptr;
    // Read the bitmap back as 8-bit pixel values to rebuild it.
    gdi::BitmapInfo back;
    back.header.width = slot.bitmap->width();
    back.header.height = slot.bitmap->height();
    back.header.bitCount = 8;
    const uint64_t size = back.header.stride() * uint64_t(slot.bitmap->height());
    if (!slot.keptBytes.acquire(s.caches.budget, size)) {
      s.trace(1, "Failed to allocate %ld bytes to translate bitmap colors.", long(size));
      return false;
    }
    slot.keptBits.assign(size_t(size), 0);
    if (gdi::getDIBits(*s.screen.memoryDc, *slot.bitmap, 0, uint32_t(slot.bitmap->height()),
                       slot.keptBits, back, gdi::ColorUse::PaletteIndexes) == 0) {
      s.trace(1, "No handle converting %d index DDB to DIB", slotNumber);
      slot.keptBits = {};
      slot.keptBytes.release();
      return false;
    }
    slot.keptHeader = back.header;
    slot.bitmap.reset();
    slot.bitmapBytes.release();
  }
  // The colour table of indexes: the translation of the foreground indexes.
  std::array<uint16_t, 256> indexes{};
  const TranslationTable* table =
      c.currentTranslation >= 0 ? c.translation[size_t(c.currentTranslation)].get() : nullptr;
  for (size_t j = 0; j < 256; ++j) {
    const uint16_t fg = slot.foreground ? slot.foreground->indexes[j] : uint16_t(j);
    indexes[j] = table ? (*table)[fg & 0xFF] : fg;
  }
  gdi::BitmapInfo info;
  info.header = slot.keptHeader;
  gdi::ColorUse use = gdi::ColorUse::PaletteIndexes;
  if (c.display.paletteDevice) {
    info.indexes.assign(indexes.begin(), indexes.end());
  } else {
    use = gdi::ColorUse::Rgb;
    info.colors.assign(256, gdi::RgbQuad{});
    for (size_t j = 0; j < 256; ++j) {
      if (indexes[j] > 255) {
        s.trace(2, "Invalid index %d is %d in ConvertIndexesToRGBs", int(j), int(indexes[j]));
        continue;
      }
      info.colors[j] = gdi::quadOf(c.entryColour(indexes[j]));
    }
  }
  slot.bitmap = makeDeviceBitmap(s, slot.bitmapBytes, slot.width, slot.height);
  if (!slot.bitmap) {
    s.trace(1, "Unable to create DDB from DIB, width %d height %d", int(slot.width),
            int(slot.height));
    return false;
  }
  gdi::setDIBits(s.screen.memoryDc.get(), *slot.bitmap, 0, uint32_t(info.header.absHeight()),
                 slot.keptBits, info, use);
  slot.translationUsed = c.currentTranslation;
  if (c.currentTranslation < 0) {
    takeForeground(s, slot);
    slot.keptBits = {};
    slot.keptBytes.release();
  }
  return true;
}

std::shared_ptr<gdi::Surface> ddbBitmap(ViewSession& s, int slot) {
  if (slot < 0 || slot >= kDdbSlots) return nullptr;
  return s.caches.ddb[size_t(slot)].bitmap;
}

void registerDdbOrders(HandlerTable& table) {
  table.set(CMD_DDB_CREATE, ddbCreate);
  table.set(CMD_DDB_MORE, ddbMore);
  table.set(CMD_DDB_FREE, ddbFree);
  table.set(CMD_SCREEN_TO_SLOT, screenToSlot);
}

}  // namespace zel::remoteview
