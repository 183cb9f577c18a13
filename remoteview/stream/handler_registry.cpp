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
  registerInputOrders(table);
  registerControlOrders(table);
  return table;
}

}  // namespace

const HandlerTable& defaultHandlers() {
  static const HandlerTable table = buildDefaultHandlers();
  return table;
}

}  // namespace zel::remoteview
