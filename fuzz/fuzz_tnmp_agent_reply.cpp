// Feeds one reply payload to the console's decoders of the agent's replies:
// query, negotiation, permission status and code chunk acknowledgement.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "shared/agent_requests.h"
#include "shared/code_download.h"
#include "shared/permission_requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> reply(data, size);
  if (auto query = zel::shared::decodeAgentQueryReply(reply)) {
    if (query->machineName.size() > 255 || query->userName.size() > 255) std::abort();
  }
  if (auto negotiation = zel::shared::decodeNegotiationReply(reply)) {
    if (negotiation->authorityText.size() > 255) std::abort();
  }
  if (auto status = zel::shared::decodePermissionStatus(reply)) {
    if (*status < 0 || *status > 0xFFFF) std::abort();
  }
  zel::shared::decodeCodeChunkReply(reply);
  return 0;
}
