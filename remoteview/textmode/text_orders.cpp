// The text-screen orders of a graphical agent: 134 cell data, 135 screen
// size, 137 cursor, 179 wide-font flag. They run under the batch's hold on
// the drawing mutex.
#include "remoteview/session/view_session.h"
#include "remoteview/textmode/text_screen.h"

namespace zel::remoteview {
namespace {

int64_t textScreen(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  textmode::updateCells(s, o.u16(1), o.tail(5, o.u16(3)));
  return 0;
}

int64_t textMode(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  s.host.windowDrawn(gdi::Rect{0, 0, s.screen.client.width, s.screen.client.height});
  textmode::buildTextScreen(s, o.i16(1), o.i16(3), true);
  return 0;
}

int64_t textCursor(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  textmode::moveCursor(s, o.u16(1));
  return 0;
}

int64_t textFont(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  s.textMode.screen.wideFont = o.u16(1);
  return 0;
}

}  // namespace

void registerTextScreenOrders(HandlerTable& table) {
  table.set(CMD_TEXT_SCREEN, textScreen);
  table.set(CMD_TEXT_MODE, textMode);
  table.set(CMD_TEXT_CURSOR, textCursor);
  table.set(CMD_TEXT_FONT, textFont);
}

}  // namespace zel::remoteview
