#include "remoteview/caches/dib_slots.h"

#include "gdi/dib_io.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {

DibSlot* dibSlot(ViewSession& s, uint32_t number) {
  return number < uint32_t(kDibSlots) ? &s.caches.dib[number] : nullptr;
}

std::shared_ptr<gdi::Surface> dibSurface(ViewSession&, DibSlot& slot) {
  if (slot.section) return slot.section;
  if (!slot.present) return nullptr;
  gdi::DibHeader h = slot.info.header;
  if (h.compression != gdi::Compression::Rgb && h.compression != gdi::Compression::BitFields) {
    return nullptr;
  }
  auto surface = gdi::Surface::createDib(h, slot.info.colors);
  if (!surface) return nullptr;
  const size_t n = std::min(surface->bitsSize(), slot.bits.size());
  std::copy_n(slot.bits.begin(), n, surface->bits());
  return surface;
}

bool allocateDibBlock(ViewSession& s, DibSlot& slot, uint64_t bitsBytes) {
  const uint64_t block = gdi::kDibHeaderBytes + slot.info.colors.size() * 4 + bitsBytes;
  if (bitsBytes > gdi::kMaxSurfaceBytes || !slot.blockBytes.acquire(s.caches.budget, block)) {
    return false;
  }
  slot.bits.assign(size_t(bitsBytes), 0);
  slot.present = true;
  ++slot.generation;
  return true;
}

bool makeDibSection(ViewSession& s, DibSlot& slot) {
  const gdi::DibHeader& h = slot.info.header;
  if (!gdi::validHeader(h)) return false;
  const uint64_t bytes = h.stride() * uint64_t(h.absHeight());
  if (!slot.sectionBytes.acquire(s.caches.budget, bytes)) return false;
  slot.section = gdi::Surface::createDib(h, slot.info.colors);
  if (!slot.section) {
    slot.sectionBytes.release();
    return false;
  }
  slot.sectionIsDevice = false;
  slot.present = true;
  ++slot.generation;
  return true;
}

void syncSectionColours(DibSlot& slot) {
  if (!slot.section || slot.sectionIsDevice || !slot.section->colorTable()) return;
  auto table = std::make_shared<gdi::ColorTable>();
  table->entries.assign(slot.section->colorTable()->entries.size(), gdi::RgbQuad{});
  const size_t n = std::min(table->entries.size(), slot.info.colors.size());
  std::copy_n(slot.info.colors.begin(), n, table->entries.begin());
  slot.section->setColorTable(std::move(table));
}

void applyOrderClip(gdi::DeviceContext& dc, int16_t left, int16_t top, int16_t right,
                    int16_t bottom, gdi::Point shift) {
  if (left == -1 && right == -1) {
    dc.setClip(std::nullopt);
    return;
  }
  dc.setClip(gdi::Rect{left, top, right, bottom}.offset(-shift.x, -shift.y));
}

}  // namespace zel::remoteview
