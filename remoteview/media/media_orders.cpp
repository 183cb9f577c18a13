// The compressed-image orders: image buffer (204), append (205), decompress
// (206) and initialise (207), through the optional media library. Without
// the library (or one of its functions) the orders keep their lengths and
// draw nothing.
#include <algorithm>
#include <cstring>

#include "gdi/blit.h"
#include "gdi/rop3.h"
#include "remoteview/media/media_layer.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

// Largest image buffer an agent may ask for.
constexpr uint32_t kMaxImageBuffer = 32u << 20;

media::MediaLayer& layer(ViewSession& s) {
  if (!s.media) s.media = std::make_unique<media::MediaLayer>();
  return *s.media;
}

int64_t imageBuffer(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint32_t size = o.u32(1);
  if (size > kMaxImageBuffer) {
    s.trace(1, "Refused an image buffer of %u bytes.", size);
    layer(s).newBuffer(0);
    return 0;
  }
  layer(s).newBuffer(size);
  return 0;
}

int64_t imageAppend(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  layer(s).append(o.tail(5, o.u32(1)));
  return 0;
}

// The graphics world's pixels become the offscreen device context: a 32-bit
// section of the world's size that receives each decompressed rectangle.
void takeWorld(ViewSession& s, const MediaPixMap& world) {
  gdi::DibHeader h;
  h.width = world.bounds.right - world.bounds.left;
  h.height = -(world.bounds.bottom - world.bounds.top);
  h.bitCount = 32;
  auto surface = gdi::Surface::createDib(h, {});
  if (!surface) return;
  framebuffer::discard(s);
  auto dc = std::make_unique<gdi::DeviceContext>(s.screen.display);
  if (s.colour.logical) dc->selectPalette(s.colour.logical);
  dc->selectBitmap(std::move(surface));
  s.screen.offscreenDc = std::move(dc);
}

int64_t imageInit(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint16_t width = o.u16(2), height = o.u16(6);
  if (width == 0 || height == 0 || width > s.screen.maxSide || height > s.screen.maxSide) {
    s.trace(1, "Refused an image world of %u by %u.", unsigned(width), unsigned(height));
    return 0;
  }
  if (const MediaPixMap* world = layer(s).newWorld(width, height)) takeWorld(s, *world);
  return 0;
}

int64_t imageDecompress(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  const MediaRect rect{o.i16(1), o.i16(3), o.i16(5), o.i16(7)};
  media::MediaLayer& media = layer(s);
  if (!media.decompress(o.tail(13, o.u32(9)), rect)) return 0;
  const MediaPixMap* world = media.world();
  gdi::DeviceContext* offscreen = s.screen.offscreenDc.get();
  if (!world || !offscreen) return 0;
  // The decompressed rectangle, from the world's pixels into the section.
  gdi::Surface& section = offscreen->surface();
  const gdi::Rect area = gdi::Rect{rect.left, rect.top, rect.right, rect.bottom}
                             .intersect(section.bounds())
                             .intersect(gdi::Rect{0, 0, world->bounds.right - world->bounds.left,
                                                  world->bounds.bottom - world->bounds.top});
  if (section.bitsPerPixel() == 32 && !area.empty()) {
    for (int32_t y = area.top; y < area.bottom; ++y) {
      std::memcpy(section.row(y) + size_t(area.left) * 4,
                  world->baseAddr + size_t(y) * size_t(world->rowBytes) + size_t(area.left) * 4,
                  size_t(area.width()) * 4);
    }
  }
  if (!pass.dc) return 0;
  const int32_t x = rect.left - pass.shift.x, y = rect.top - pass.shift.y;
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  gdi::bitBlt(*pass.dc, x, y, w, h, offscreen, rect.left, rect.top, gdi::kSrcCopy);
  s.screen.noteWindowDrawn(
      gdi::Rect::fromSize(x, y, w, h)
          .intersect(gdi::Rect{0, 0, s.screen.client.width, s.screen.client.height}));
  return 0;
}

}  // namespace

void registerMediaOrders(HandlerTable& table) {
  table.set(CMD_QT_BUFFER, imageBuffer);
  table.set(CMD_QT_APPEND, imageAppend);
  table.set(CMD_QT_DECOMPRESS, imageDecompress);
  table.set(CMD_QT_INIT, imageInit);
}

}  // namespace zel::remoteview
