// Opens arbitrary bytes as a body from the agent: the first byte is the
// frame's flags, the second chooses the session's security (RC4 keyed from a
// fixed key, or sealing without any context), the rest is the body. The
// message is then routed. Checks the expansion limit and that the message
// lies in one of the two buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "proxy/view_body.h"
#include "proxy/view_routing.h"
#include "shared/rle_decode.h"
#include "shared/session_area.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  auto area = std::make_unique<zel::shared::SessionArea>();
  std::memcpy(area->sessionKey, "fuzz-key", 8);
  area->encryptionEnabled = 1;
  area->securityType = (data[1] & 1) != 0 ? 6 : 2;
  zel::proxy::ViewProtection protection(*area, nullptr);
  protection.keyCiphers();

  std::vector<uint8_t> body(data + 2, data + size);
  std::vector<uint8_t> expanded;
  auto message = zel::proxy::openViewBody(data[0], body, expanded, protection);
  if (!message) return 0;
  bool inBody = message->data() == body.data() && message->size() == body.size();
  bool inExpanded = message->data() == expanded.data() && message->size() == expanded.size();
  if ((!inBody && !inExpanded) || expanded.size() > zel::shared::kRleMaxOutput) std::abort();
  zel::proxy::routeViewBody(*message);
  return 0;
}
