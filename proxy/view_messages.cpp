#include "proxy/view_messages.h"

#include "platform/system/identity.h"

namespace zel::proxy {

namespace {

constexpr uint8_t kAgentChannel = 4;
constexpr uint8_t kAnnounceSubCode = 1;
constexpr uint8_t kKeepAliveSubCode = 2;

}  // namespace

std::vector<uint8_t> consoleNameAnnouncement(std::string_view consoleName) {
  std::string_view name = consoleName.substr(0, system::kMaxComputerNameLength);
  size_t length = name.size() + 8;
  std::vector<uint8_t> body = {kToolFrameByte,
                               static_cast<uint8_t>(length),
                               static_cast<uint8_t>(length >> 8),
                               kAgentChannel,
                               kAnnounceSubCode,
                               0};
  body.insert(body.end(), name.begin(), name.end());
  body.push_back(0);
  body.push_back(0);
  return body;
}

std::vector<uint8_t> keepAliveBody() {
  return {kToolFrameByte, 5, 0, kAgentChannel, kKeepAliveSubCode};
}

}  // namespace zel::proxy
