// The orders that concern the control: the agent closed the session (188),
// the agent's clipboard is ready (198) or sends data (199), and the agent
// ended the session for inactivity in the viewer (202). Each is handed to
// the control window or the clipboard binding.
#include "remoteview/session/view_session.h"
#include "remoteview/stream/handler_table.h"

namespace zel::remoteview {
namespace {

int64_t sessionClosed(ViewSession& s, const OrderBytes&, const DrawPass&) {
  s.host.post(WindowMessage::SessionEnded);
  return 0;
}

int64_t clipboardReady(ViewSession& s, const OrderBytes&, const DrawPass&) {
  s.host.post(WindowMessage::ClipboardReady);
  return 0;
}

int64_t clipboardData(ViewSession& s, const OrderBytes& order, const DrawPass&) {
  s.hooks.clipboardData(s, order.span());
  return 0;
}

int64_t inactivityEnd(ViewSession& s, const OrderBytes&, const DrawPass&) {
  s.host.post(WindowMessage::InactivityEnd);
  return 0;
}

}  // namespace

void registerControlOrders(HandlerTable& table) {
  table.set(CMD_SESSION_CLOSED, sessionClosed);
  table.set(CMD_CLIPBOARD_READY, clipboardReady);
  table.set(CMD_CLIPBOARD_DATA, clipboardData);
  table.set(CMD_INACTIVITY_END, inactivityEnd);
}

}  // namespace zel::remoteview
