/*
 * Turns the bitmap references of drawing orders into surfaces and lends device contexts for them.
 * References with the 0x80 bit go to DIB slots, others to DDB slots, and a source DDB is prepared
 * before use. BitmapDc takes a spare context from the session's pool, or makes one, selects the
 * session palette and the bitmap, and on destruction resets the context and returns it to the
 * pool.
 */
#include "remoteview/draw/bitmap_refs.h"

#include "remoteview/caches/ddb_slots.h"
#include "remoteview/caches/dib_slots.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {

SourcePicture sourcePicture(ViewSession& s, uint32_t ref, const char* who) {
  SourcePicture picture;
  // These references give a usable picture with no bitmap, so the order is drawn without a source.
  if (ref == kNoBitmapRef || ref > 0xFF) return picture;
  if (ref & kDibRefFlag) {
    if (DibSlot* slot = dibSlot(s, ref & ~kDibRefFlag)) picture.bitmap = dibSurface(s, *slot);
    return picture;
  }
  if (ref >= uint32_t(kDdbSlots)) return picture;
  // Only a failed prepare makes the order unusable; a missing slot gives a usable picture with no
  // bitmap.
  if (!prepareDdb(s, int(ref))) {
    s.trace(1, "Failed to update bitmap colors in %s %d", who, int(ref));
    picture.usable = false;
    return picture;
  }
  picture.bitmap = ddbBitmap(s, int(ref));
  return picture;
}

std::shared_ptr<gdi::Surface> destinationBitmap(ViewSession& s, uint32_t ref) {
  if (ref > 0xFF) return nullptr;
  if (ref & kDibRefFlag) {
    DibSlot* slot = dibSlot(s, ref & ~kDibRefFlag);
    return slot ? slot->section : nullptr;
  }
  return ddbBitmap(s, int(ref));
}

BitmapDc::BitmapDc(ViewSession& s, std::shared_ptr<gdi::Surface> bitmap) : session_(s) {
  auto& spare = s.drawing.spareDcs;
  if (spare.empty()) {
    dc_ = std::make_unique<gdi::DeviceContext>(s.screen.display);
  } else {
    dc_ = std::move(spare.back());
    spare.pop_back();
  }
  dc_->selectPalette(s.screen.memoryDc->palette());
  dc_->selectBitmap(std::move(bitmap));
}

BitmapDc::~BitmapDc() {
  // Back to the state of a new context, holding no picture of the caches.
  dc_->selectBitmap(session_.drawing.placeholderBitmap());
  dc_->setTextColor(gdi::rgb(0, 0, 0));
  dc_->setBkColor(gdi::rgb(255, 255, 255));
  dc_->setClip(std::nullopt);
  session_.drawing.spareDcs.push_back(std::move(dc_));
}

}  // namespace zel::remoteview
