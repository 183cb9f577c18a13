#include "transport/security_paths.h"

#include <cstring>
#include <string>

#include "platform/texts/message_format.h"

#include "shared/agent_requests.h"
#include "shared/request_codes.h"
#include "transport/connect_context.h"
#include "transport/link_dialogs.h"
#include "transport/link_texts.h"
#include "transport/netware_security.h"
#include "transport/session_messages.h"

namespace zel::transport {

namespace {

constexpr SessionTimeouts kNtAuthenticationTimeouts{10000, 30000};

// The message-box text of a failed NetWare check.
std::string netWareFailureText(const NetWareOutcome& outcome) {
  namespace result = netware_result;
  const auto text = [](uint32_t number) { return linkText(number); };
  switch (outcome.result) {
    case result::kServerUnreachable:
      return texts::formatMessage(text(text_number::kNetWareUnverifiable), {outcome.serverName});
    case result::kInsufficientRights:
      return std::string(text(text_number::kNetWareInsufficientRights));
    case result::kListCorrupt:
      return std::string(text(text_number::kNetWareListCorrupt));
    case result::kBadPassword:
      return std::string(text(text_number::kNetWareBadPassword));
    case result::kLibrariesMissing:
      return std::string(text(text_number::kNetWareUnavailable));
    case result::kDirectoryUnreadable:
      return std::string(text(text_number::kNetWareDirectoryUnreadable));
    case result::kTemplateMissing:
      return texts::formatMessage(text(text_number::kNetWareTemplateMissing),
                                  {outcome.objectName, outcome.serverName});
    default:
      return std::string(text(text_number::kNetWareNotConfigured));
  }
}

}  // namespace

void setSecurityString(shared::SessionArea& area, std::string_view text) {
  std::memset(area.securityString, 0, sizeof(area.securityString));
  std::memcpy(area.securityString, text.data(),
              std::min(text.size(), sizeof(area.securityString) - 1));
}

int32_t evaluateNetWareSecurity(SessionChannel& handle, void* owner, uint8_t agentFlags) {
  shared::SessionArea& area = *handle.area();
  const bool directory = (area.agentFlags & shared::agent_flag::kNetWareDirectory) != 0;
  const NetWareOutcome outcome =
      evaluateNetWare(NetWareClient::process(),
                      std::span<const uint8_t>(area.netWareIdentity, sizeof(area.netWareIdentity)),
                      directory, [&](std::string_view user, std::string_view server) {
                        return askForPassword(owner, user, server);
                      });
  if (outcome.rights) area.viewerRights = *outcome.rights;
  if (outcome.userSecurity) area.userSecurity = *outcome.userSecurity;
  switch (outcome.result) {
    case 0:
      setSecurityString(area, outcome.securityString.empty()
                                  ? texts::formatMessage(linkText(text_number::kNetWareInTree),
                                                         {outcome.objectName, outcome.serverName})
                                  : outcome.securityString);
      return 0;
    case netware_result::kNoUser:
      // Not a failure: the session goes on without a prompt.
      area.userSecurity = static_cast<uint8_t>((agentFlags & 0x01) | 0x06);
      setSecurityString(area, linkText(text_number::kNetWareNotLoggedOn));
      return outcome.result;
    default:
      break;
  }
  const std::string text = netWareFailureText(outcome);
  setSecurityString(area, text);
  showMessageBox(owner, text, MessageKind::kWarning);
  return outcome.result;
}

int32_t authenticateNt(SessionChannel& handle, const shared::CredentialsRecord& credentials) {
  const SessionReply reply = handle.request(
      shared::session_request::kNtAuthentication,
      [&](shared::SessionArea& area) { area.data.credentials = credentials; }, nullptr,
      kNtAuthenticationTimeouts);
  return reply.answered ? reply.status : -1;
}

}  // namespace zel::transport
