// Bitmap references of drawing orders resolved to pictures: 0..99 a DDB slot
// (made to match the current translation first), 0x80 + n a DIB slot, 255
// the screen, 254 none.
#pragma once

#include <cstdint>
#include <memory>

#include "gdi/device_context.h"
#include "gdi/surface.h"

namespace zel::remoteview {

class ViewSession;

inline constexpr uint32_t kScreenRef = 255;
inline constexpr uint32_t kNoBitmapRef = 254;
inline constexpr uint32_t kDibRefFlag = 0x80;

struct SourcePicture {
  // False when the order must not be drawn (its DDB could not be prepared).
  bool usable = true;
  // Null when the reference names no picture.
  std::shared_ptr<gdi::Surface> bitmap;
};

// The picture a source reference other than the screen names. A DDB that
// cannot be prepared is traced with `who` ("BitBlt", "StretchBlt") and makes
// the order unusable.
SourcePicture sourcePicture(ViewSession& session, uint32_t ref, const char* who);

// The bitmap a destination reference names: a DDB slot's bitmap, or a DIB
// slot's section (or the device bitmap a screen copy made for it); null
// otherwise.
std::shared_ptr<gdi::Surface> destinationBitmap(ViewSession& session, uint32_t ref);

// A device context of the session's display holding `bitmap` and the session
// palette for the life of one order; it is reused from order to order.
class BitmapDc {
 public:
  BitmapDc(ViewSession& session, std::shared_ptr<gdi::Surface> bitmap);
  ~BitmapDc();
  BitmapDc(const BitmapDc&) = delete;
  BitmapDc& operator=(const BitmapDc&) = delete;
  gdi::DeviceContext& dc() { return *dc_; }

 private:
  ViewSession& session_;
  std::unique_ptr<gdi::DeviceContext> dc_;
};

}  // namespace zel::remoteview
