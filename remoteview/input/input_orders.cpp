// The orders of the input family: the agent's lock lights (151) and its
// keyboard (180). Both go to the session's keyboard forwarder, when the
// control gave the session one.
#include "remoteview/input/keyboard_forwarder.h"
#include "remoteview/session/view_session.h"
#include "remoteview/stream/handler_table.h"

namespace zel::remoteview {
namespace {

int64_t keyLights(ViewSession& s, const OrderBytes& order, const DrawPass&) {
  if (input::KeyboardForwarder* keyboard = s.hooks.keyboard()) keyboard->agentLocks(order.u8(1));
  return 0;
}

int64_t keyboardInfo(ViewSession& s, const OrderBytes& order, const DrawPass&) {
  // The agent's architecture value, when the order brings one.
  if (order.u16(1) & 0x8000) s.textMode.architecture = order.u16(1);
  if (input::KeyboardForwarder* keyboard = s.hooks.keyboard()) {
    keyboard->agentKeyboard(order.u16(1), order.u16(5));
  }
  return 0;
}

}  // namespace

void registerInputOrders(HandlerTable& table) {
  table.set(CMD_KEY_LEDS, keyLights);
  table.set(CMD_KEYBOARD_INFO, keyboardInfo);
}

}  // namespace zel::remoteview
