// The packets of the control endpoint, a Unix sequenced-packet socket (one
// request or reply a packet, little-endian):
//
//   greeting (service -> client, once, at connect): u32 version 1, u32
//     keyboards attached; carries the hotkey event (an eventfd, set when
//     the hotkey is hit) as the descriptor of the packet.
//   request: u32 operation (1 device control, 2 read), u32 control code
//     (0 for a read), u32 output length, then the input bytes. Capture on
//     carries the caller's keys-available eventfd as the descriptor.
//   reply: u32 status (0 success, 0xC000000D invalid parameter), then the
//     output bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kbdfilter/filter_driver.h"

namespace zel::kbd {

inline constexpr uint32_t kProtocolVersion = 1;
inline constexpr uint32_t kOperationControl = 1;
inline constexpr uint32_t kOperationRead = 2;
// The largest packet either side sends; larger ones are refused.
inline constexpr size_t kMaxPacket = 4096;
inline constexpr size_t kRequestHeader = 12;
inline constexpr size_t kGreetingSize = 8;
// What a client reports when the service went away mid-request.
inline constexpr uint32_t kStatusDisconnected = 0xC0000037;

struct Request {
  uint32_t operation = 0;
  uint32_t code = 0;
  uint32_t outputLength = 0;
  std::span<const uint8_t> input;
};

std::vector<uint8_t> encodeRequest(const Request& request);
std::optional<Request> decodeRequest(std::span<const uint8_t> packet);
std::vector<uint8_t> encodeReply(const ControlResult& result);
std::optional<ControlResult> decodeReply(std::span<const uint8_t> packet);
std::vector<uint8_t> encodeGreeting(uint32_t keyboards);
std::optional<uint32_t> decodeGreeting(std::span<const uint8_t> packet);

// One request packet of `caller` served by `driver`: malformed packets,
// outputs longer than a packet and unknown operations get invalid
// parameter and change nothing. `event` is the descriptor the packet
// carried, if any.
ControlResult serveRequest(FilterDriver& driver, FilterDriver::Caller caller,
                           std::span<const uint8_t> packet, std::unique_ptr<EventObject> event);

}  // namespace zel::kbd
