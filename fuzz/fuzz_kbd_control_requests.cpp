// Control requests of two clients of the keyboard filter, one packet after
// another, with keys typed between them: whatever the packets hold, the
// driver keeps its bounds (at most 33 queued records, whole records read,
// replies that fit a packet).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "kbdfilter/control_protocol.h"
#include "kbdfilter/simulated_keyboard_class.h"

namespace {

struct NullEvent final : zel::kbd::EventObject {
  void set() override {}
  void clear() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel::kbd;
  SimulatedKeyboardClass keyboards(2);
  NullEvent hotkey;
  FilterDriver driver(keyboards, hotkey);
  driver.open(1);
  driver.open(2);
  std::span<const uint8_t> bytes(data, size);
  // Each packet: a byte of flags (bit 0 the second client, bit 1 an event
  // along, bit 2 a key typed after it, bits 3.. its make code), a byte of
  // length, then the packet.
  while (bytes.size() >= 2) {
    const uint8_t flags = bytes[0];
    const size_t length = bytes[1] < bytes.size() - 2 ? bytes[1] : bytes.size() - 2;
    const std::span<const uint8_t> packet = bytes.subspan(2, length);
    bytes = bytes.subspan(2 + length);
    std::unique_ptr<EventObject> event;
    if (flags & 2) event = std::make_unique<NullEvent>();
    const ControlResult result =
        serveRequest(driver, (flags & 1) ? 2 : 1, packet, std::move(event));
    if (result.output.size() > kMaxPacket - 4) std::abort();
    if (result.status != kStatusSuccess && !result.output.empty()) std::abort();
    if (flags & 4) keyboards.key(uint16_t(flags >> 3), uint16_t(flags & 1));
    if (driver.queued() > kQueueLimit) std::abort();
  }
  driver.close(1);
  driver.close(2);
  if (driver.captureEnabled() || keyboards.intercepting()) std::abort();
  return 0;
}
