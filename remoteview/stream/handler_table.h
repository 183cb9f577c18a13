// The table that maps order codes to the handlers that draw them. Each
// family of orders (caches, surface, drawing, text, frame buffer, input and
// control) registers its handlers in a file of its own; a code without a
// handler is consumed by its length rule and draws nothing.
#pragma once

#include <array>
#include <cstdint>

#include "gdi/device_context.h"
#include "gdi/geometry.h"
#include "remoteview/stream/order_bytes.h"
#include "remoteview/stream/order_table.h"

namespace zel::remoteview {

class ViewSession;

// One run of an order on one surface.
struct DrawPass {
  Pass pass = Pass::None;
  // The pass's device context; null when its surface does not exist (no
  // offscreen bitmap, or an empty window).
  gdi::DeviceContext* dc = nullptr;
  // Subtracted from remote coordinates: the view origin on the window pass.
  gdi::Point shift{};
  // True for the order's first (or only) pass.
  bool first = true;
};

// Runs an order. `order` holds the order's bytes (cut to the end of the
// message). Handlers of orders with the Continued length rule return the
// length they used (> 0; anything else ends the batch); other handlers'
// results are ignored.
using OrderHandler = int64_t (*)(ViewSession& session, const OrderBytes& order,
                                 const DrawPass& pass);

class HandlerTable {
 public:
  void set(uint8_t code, OrderHandler handler) { handlers_[code] = handler; }
  OrderHandler get(uint8_t code) const { return handlers_[code]; }

 private:
  std::array<OrderHandler, 256> handlers_{};
};

// Every handler this build has, by family.
const HandlerTable& defaultHandlers();

void registerStreamOrders(HandlerTable& table);
void registerPaletteOrders(HandlerTable& table);
void registerDdbOrders(HandlerTable& table);
void registerDibOrders(HandlerTable& table);
void registerDibRowsOrders(HandlerTable& table);
void registerDibSectionOrders(HandlerTable& table);
void registerJpegOrders(HandlerTable& table);
void registerCursorOrders(HandlerTable& table);
void registerScreenOrders(HandlerTable& table);
void registerGlyphFontOrders(HandlerTable& table);
void registerBrushOrders(HandlerTable& table);
void registerPenOrders(HandlerTable& table);
void registerBlitOrders(HandlerTable& table);
void registerStretchOrders(HandlerTable& table);
void registerCopyOrders(HandlerTable& table);
void registerLineOrders(HandlerTable& table);
void registerAreaOrders(HandlerTable& table);
void registerPathOrders(HandlerTable& table);
void registerFontOrders(HandlerTable& table);
void registerTextOrders(HandlerTable& table);
void registerGlyphTextOrders(HandlerTable& table);
void registerFrameBufferOrders(HandlerTable& table);
void registerMediaOrders(HandlerTable& table);
void registerInputOrders(HandlerTable& table);
void registerControlOrders(HandlerTable& table);
void registerTextScreenOrders(HandlerTable& table);

}  // namespace zel::remoteview
