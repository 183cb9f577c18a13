#include "transport/security_paths.h"

#include <cstring>

#include "shared/agent_requests.h"
#include "shared/request_codes.h"
#include "transport/connect_context.h"
#include "transport/link_dialogs.h"
#include "transport/link_texts.h"
#include "transport/session_messages.h"

namespace zel::transport {

namespace {

constexpr int32_t kNetWareLibrariesMissing = -10;
constexpr uint32_t kNetWareDeniedFlags = 7;
constexpr SessionTimeouts kNtAuthenticationTimeouts{10000, 30000};

void setSecurityString(shared::SessionArea& area, std::string_view text) {
  std::memset(area.securityString, 0, sizeof(area.securityString));
  std::memcpy(area.securityString, text.data(),
              std::min(text.size(), sizeof(area.securityString) - 1));
}

}  // namespace

int32_t evaluateNetWareSecurity(SessionChannel& handle, void* owner) {
  shared::SessionArea& area = *handle.area();
  // The bindery check (the agent is not in a directory tree) denies
  // everything when it cannot run; the directory check stores nothing.
  if ((area.agentFlags & shared::agent_flag::kNetWareDirectory) == 0) {
    area.viewerRights = 0;
    area.userSecurity = kNetWareDeniedFlags;
  }
  const std::string_view text = linkText(text_number::kNetWareUnavailable);
  setSecurityString(area, text);
  showMessageBox(owner, text, MessageKind::kWarning);
  return kNetWareLibrariesMissing;
}

int32_t authenticateNt(SessionChannel& handle, const shared::CredentialsRecord& credentials) {
  const SessionReply reply = handle.request(
      shared::session_request::kNtAuthentication,
      [&](shared::SessionArea& area) { area.data.credentials = credentials; }, nullptr,
      kNtAuthenticationTimeouts);
  return reply.answered ? reply.status : -1;
}

}  // namespace zel::transport
