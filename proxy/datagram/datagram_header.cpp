#include "proxy/datagram/datagram_header.h"

namespace zel::proxy::datagram {

std::optional<Datagram> decodeDatagram(std::span<const uint8_t> bytes, Refusal* refusal) {
  auto refuse = [&](Refusal why) -> std::optional<Datagram> {
    if (refusal != nullptr) *refusal = why;
    return std::nullopt;
  };
  if (bytes.size() < kHeaderSize) return refuse(Refusal::kShort);
  if (bytes.size() > kMaxDatagram) return refuse(Refusal::kLong);
  Datagram datagram;
  datagram.header = {bytes[0], bytes[1], bytes[2], bytes[3]};
  if (datagram.header.type < type::kConnect || datagram.header.type > type::kResetAcknowledged) {
    return refuse(Refusal::kUnknownType);
  }
  if (datagram.header.type == type::kData) {
    datagram.fragment = bytes.subspan(kHeaderSize);
  } else if (bytes.size() != kHeaderSize) {
    return refuse(Refusal::kBadLength);
  }
  if (refusal != nullptr) *refusal = Refusal::kNone;
  return datagram;
}

std::array<uint8_t, kHeaderSize> controlDatagram(uint8_t kind, uint8_t ack) {
  const bool carriesAck = kind >= type::kAck && kind <= type::kProbeAnswer;
  return {kind, 0, carriesAck ? ack : uint8_t{0}, 0};
}

void writeDataHeader(uint8_t* out, uint8_t sequence, uint8_t ack, uint8_t flags) {
  out[0] = type::kData;
  out[1] = sequence;
  out[2] = ack;
  out[3] = flags;
}

}  // namespace zel::proxy::datagram
