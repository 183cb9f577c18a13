// Pointer shapes (114, 115, 174) and the remote pointer's position (113).
#include <algorithm>

#include "platform/system/tick_count.h"
#include "remoteview/caches/ddb_slots.h"
#include "remoteview/caches/dib_slots.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

// Cursors larger than this are refused (the arrow is shown instead).
constexpr int32_t kMaxCursorSide = 256;
constexpr uint8_t kNoBitmap = 254;
// Local input this recent keeps the pointer where the operator put it.
constexpr uint32_t kPointerQuietMs = 2000;

void setCurrent(ViewSession& s, std::shared_ptr<const CursorShape> shape) {
  s.screen.currentCursor = std::move(shape);
  s.host.cursorChanged(s.screen.currentCursor);
}

// Forgets a slot's cursor; the arrow replaces it when it was current.
void dropSlot(ViewSession& s, uint8_t slot) {
  ScreenState& screen = s.screen;
  if (screen.cursors[slot] && screen.cursors[slot] == screen.currentCursor) {
    screen.currentCursor.reset();
  }
  screen.cursors[slot].reset();
}

int64_t cursorMono(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint8_t slot = o.u8(1);
  if (slot >= kCursorSlots) return 0;
  dropSlot(s, slot);
  auto shape = std::make_shared<CursorShape>();
  shape->kind = CursorShape::Kind::Monochrome;
  shape->hotX = o.u16(2);
  shape->hotY = o.u16(4);
  shape->width = o.u16(6);
  shape->height = o.u16(8);
  const size_t rowBytes = o.u16(10);
  const size_t maskBytes = rowBytes * size_t(shape->height);
  const bool usable = shape->width > 0 && shape->height > 0 && shape->width <= kMaxCursorSide &&
                      shape->height <= kMaxCursorSide && rowBytes * 8 >= size_t(shape->width) &&
                      o.has(14, 2 * maskBytes);
  if (!usable) {
    s.trace(1, "Unable to create Cursor. cd: 0x%X", unsigned(slot));
    setCurrent(s, nullptr);
    return 0;
  }
  const size_t pixels = size_t(shape->width) * size_t(shape->height);
  shape->andMask.resize(pixels);
  shape->xorMask.resize(pixels);
  const auto masks = o.tail(14, 2 * maskBytes);
  for (int32_t y = 0; y < shape->height; ++y) {
    for (int32_t x = 0; x < shape->width; ++x) {
      const size_t byte = size_t(y) * rowBytes + size_t(x) / 8;
      const uint8_t bit = uint8_t(0x80 >> (x % 8));
      const size_t k = size_t(y) * size_t(shape->width) + size_t(x);
      shape->andMask[k] = (masks[byte] & bit) ? 1 : 0;
      shape->xorMask[k] = (masks[maskBytes + byte] & bit) ? 1 : 0;
    }
  }
  s.screen.cursors[slot] = shape;
  setCurrent(s, shape);
  return 0;
}

int64_t cursorSelect(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint8_t slot = o.u8(1);
  setCurrent(s, slot < kCursorSlots ? s.screen.cursors[slot] : nullptr);
  return 0;
}

// The picture a bitmap reference names, as a surface.
std::shared_ptr<gdi::Surface> referencedBitmap(ViewSession& s, uint8_t reference) {
  if (reference == kNoBitmap) return nullptr;
  if (reference & 0x80) {
    DibSlot* slot = dibSlot(s, reference & 0x7F);
    return slot ? dibSurface(s, *slot) : nullptr;
  }
  if (!prepareDdb(s, reference)) return nullptr;
  return ddbBitmap(s, reference);
}

int64_t cursorColour(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint8_t slot = o.u8(1);
  if (slot >= kCursorSlots) return 0;
  const auto mask = referencedBitmap(s, o.u8(10));
  const auto colour = referencedBitmap(s, o.u8(11));
  dropSlot(s, slot);
  auto shape = std::make_shared<CursorShape>();
  shape->hotX = int32_t(std::min<uint32_t>(o.u32(2), kMaxCursorSide));
  shape->hotY = int32_t(std::min<uint32_t>(o.u32(6), kMaxCursorSide));
  if (colour) {
    shape->kind = CursorShape::Kind::Colour;
    shape->width = colour->width();
    shape->height = colour->height();
  } else if (mask) {
    // A monochrome icon: the AND mask above the XOR mask.
    shape->kind = CursorShape::Kind::Monochrome;
    shape->width = mask->width();
    shape->height = mask->height() / 2;
  }
  if (shape->width <= 0 || shape->height <= 0 || shape->width > kMaxCursorSide ||
      shape->height > kMaxCursorSide) {
    s.trace(1, "Unable to create Cursor. cd: 0x%X", unsigned(slot));
    setCurrent(s, nullptr);
    return 0;
  }
  const size_t pixels = size_t(shape->width) * size_t(shape->height);
  shape->andMask.assign(pixels, 0);
  if (colour) shape->colour.resize(pixels);
  if (!colour) shape->xorMask.resize(pixels);
  for (int32_t y = 0; y < shape->height; ++y) {
    for (int32_t x = 0; x < shape->width; ++x) {
      const size_t k = size_t(y) * size_t(shape->width) + size_t(x);
      if (colour) {
        const gdi::ColorRef c = colour->colorAt(x, y);
        shape->colour[k] =
            (uint32_t(gdi::redOf(c)) << 16) | (uint32_t(gdi::greenOf(c)) << 8) | gdi::blueOf(c);
        // White mask pixels keep the screen.
        if (mask && x < mask->width() && y < mask->height()) {
          shape->andMask[k] = (mask->colorAt(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
        }
      } else {
        shape->andMask[k] = (mask->colorAt(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
        shape->xorMask[k] = (mask->colorAt(x, y + shape->height) & 0xFFFFFF) != 0 ? 1 : 0;
      }
    }
  }
  s.screen.cursors[slot] = shape;
  setCurrent(s, shape);
  return 0;
}

int64_t pointerPosition(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  ScreenState& screen = s.screen;
  const gdi::Point at{o.u16(1), o.u16(3)};
  const bool moved = !screen.pointerKnown || !(at == screen.lastPointer);
  screen.pointerKnown = true;
  screen.lastPointer = at;
  const int32_t x = at.x - screen.origin.x, y = at.y - screen.origin.y;
  const bool visible = x >= 0 && x < screen.client.width && y >= 0 && y < screen.client.height;
  const bool quiet = system::tickCount() - screen.lastLocalInputTick >= kPointerQuietMs;
  if (screen.focus && screen.pointerOverClient && quiet && moved && visible) {
    // Where the (scaled) picture shows that remote pixel.
    const bool unit = screen.scale.unit();
    const int32_t wx = unit ? x : toWindow(at.x, screen.scale.x) - screen.viewOrigin.x;
    const int32_t wy = unit ? y : toWindow(at.y, screen.scale.y) - screen.viewOrigin.y;
    s.host.movePointer(gdi::Point{wx + screen.windowScreenPos.x, wy + screen.windowScreenPos.y});
  }
  return 0;
}

}  // namespace

void registerCursorOrders(HandlerTable& table) {
  table.set(CMD_CURSOR_MONO, cursorMono);
  table.set(CMD_CURSOR_SELECT, cursorSelect);
  table.set(CMD_CURSOR_COLOUR, cursorColour);
  table.set(CMD_POINTER_POS, pointerPosition);
}

}  // namespace zel::remoteview
