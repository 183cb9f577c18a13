// Orders about the stream itself: the compressed container, the agent
// switch and the end of the session, the security reset, and the old bitmap
// orders that are consumed and ignored.
#include <vector>

#include "remoteview/session/view_session.h"
#include "remoteview/stream/dispatcher.h"

namespace zel::remoteview {
namespace {

// Containers inside containers are run up to this depth; deeper ones are
// dropped, so that no message can nest without end.
constexpr int kMaxContainerDepth = 4;

int64_t compressed(ViewSession& s, const OrderBytes& order, const DrawPass&) {
  if (order.u8(3) == 1 || !s.container) s.container = std::make_unique<ContainerDecoder>();
  if (s.stream.containerDepth >= kMaxContainerDepth) {
    s.trace(1, "Container nested too deep: %d", s.stream.containerDepth);
    return 0;
  }
  std::vector<uint8_t> out(ContainerDecoder::kMaxOutput);
  size_t produced = 0;
  const ContainerDecoder::Result result = s.container->decode(order.from(4), out, &produced);
  if (result != ContainerDecoder::Result::Ok) {
    s.trace(1, "Dropped a compressed container: %s",
            result == ContainerDecoder::Result::Overflow ? "output too large" : "unknown entry");
    return 0;
  }
  ++s.stream.containerDepth;
  dispatchBatch(s, std::span<const uint8_t>(out.data(), produced), true);
  --s.stream.containerDepth;
  return 0;
}

int64_t agentSwitch(ViewSession& s, const OrderBytes&, const DrawPass&) {
  s.stream.agentSwitch = true;
  s.stream.mode = SessionMode::TextMode;
  return 0;
}

int64_t sessionEnd(ViewSession& s, const OrderBytes&, const DrawPass&) {
  s.stream.stop = true;
  s.stream.stopAcknowledged = true;
  return 0;
}

int64_t resetSecurity(ViewSession& s, const OrderBytes&, const DrawPass&) {
  s.transport.resetSecurity();
  return 0;
}

}  // namespace

void registerStreamOrders(HandlerTable& table) {
  table.set(CMD_COMPRESSED, compressed);
  table.set(CMD_AGENT_SWITCH, agentSwitch);
  table.set(CMD_SESSION_END, sessionEnd);
  table.set(CMD_RESET_SECURITY, resetSecurity);
}

}  // namespace zel::remoteview
