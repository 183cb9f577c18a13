#include "remoteview/stream/handler_table.h"

namespace zel::remoteview {
namespace {

HandlerTable buildDefaultHandlers() {
  HandlerTable table;
  registerStreamOrders(table);
  registerPaletteOrders(table);
  registerDdbOrders(table);
  registerDibOrders(table);
  registerDibRowsOrders(table);
  registerDibSectionOrders(table);
  registerJpegOrders(table);
  registerCursorOrders(table);
  registerScreenOrders(table);
  registerGlyphFontOrders(table);
  registerBrushOrders(table);
  registerPenOrders(table);
  registerBlitOrders(table);
  registerStretchOrders(table);
  registerCopyOrders(table);
  registerLineOrders(table);
  registerAreaOrders(table);
  registerPathOrders(table);
  registerFontOrders(table);
  registerTextOrders(table);
  registerGlyphTextOrders(table);
  registerFrameBufferOrders(table);
  registerMediaOrders(table);
  registerInputOrders(table);
  registerControlOrders(table);
  registerTextScreenOrders(table);
  return table;
}

}  // namespace

const HandlerTable& defaultHandlers() {
  static const HandlerTable table = buildDefaultHandlers();
  return table;
}

}  // namespace zel::remoteview
