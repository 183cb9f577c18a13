#include "kbdfilter/control_protocol.h"

namespace zel::kbd {
namespace {

void put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(uint8_t(value >> (8 * i)));
}

uint32_t get32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
         (uint32_t(b[at + 3]) << 24);
}

}  // namespace

std::vector<uint8_t> encodeRequest(const Request& r) {
  std::vector<uint8_t> out;
  put32(out, r.operation);
  put32(out, r.code);
  put32(out, r.outputLength);
  out.insert(out.end(), r.input.begin(), r.input.end());
  return out;
}

std::optional<Request> decodeRequest(std::span<const uint8_t> packet) {
  if (packet.size() < kRequestHeader || packet.size() > kMaxPacket) return std::nullopt;
  Request r;
  r.operation = get32(packet, 0);
  r.code = get32(packet, 4);
  r.outputLength = get32(packet, 8);
  r.input = packet.subspan(kRequestHeader);
  return r;
}

std::vector<uint8_t> encodeReply(const ControlResult& result) {
  std::vector<uint8_t> out;
  put32(out, result.status);
  out.insert(out.end(), result.output.begin(), result.output.end());
  return out;
}

std::optional<ControlResult> decodeReply(std::span<const uint8_t> packet) {
  if (packet.size() < 4 || packet.size() > kMaxPacket) return std::nullopt;
  ControlResult result;
  result.status = get32(packet, 0);
  result.output.assign(packet.begin() + 4, packet.end());
  return result;
}

std::vector<uint8_t> encodeGreeting(uint32_t keyboards) {
  std::vector<uint8_t> out;
  put32(out, kProtocolVersion);
  put32(out, keyboards);
  return out;
}

std::optional<uint32_t> decodeGreeting(std::span<const uint8_t> packet) {
  if (packet.size() != kGreetingSize || get32(packet, 0) != kProtocolVersion) return std::nullopt;
  return get32(packet, 4);
}

ControlResult serveRequest(FilterDriver& driver, FilterDriver::Caller caller,
                           std::span<const uint8_t> packet, std::unique_ptr<EventObject> event) {
  const std::optional<Request> request = decodeRequest(packet);
  // The reply must fit a packet with its status.
  if (!request || request->outputLength > kMaxPacket - 4) {
    return ControlResult{kStatusInvalidParameter, {}};
  }
  if (request->operation == kOperationRead && request->code == 0 && request->input.empty()) {
    return driver.read(caller, request->outputLength);
  }
  if (request->operation != kOperationControl) return ControlResult{kStatusInvalidParameter, {}};
  return driver.control(caller, request->code, request->input, request->outputLength,
                        std::move(event));
}

}  // namespace zel::kbd
