#include "transport/connect_sequence.h"

#include "platform/kernel/event.h"
#include "shared/agent_requests.h"
#include "shared/codes.h"
#include "shared/request_codes.h"
#include "shared/transport_errors.h"
#include "transport/agent_query.h"
#include "transport/link_texts.h"
#include "transport/negotiation.h"
#include "transport/rights_check.h"
#include "transport/session_messages.h"

namespace zel::transport {

namespace error = shared::transport_error;

namespace {

bool usesAnyChannelOfLimitedAgents(int32_t channel) {
  return channel == static_cast<int32_t>(shared::ChannelType::RemoteControl) ||
         channel == static_cast<int32_t>(shared::ChannelType::SessionInfo) ||
         channel == static_cast<int32_t>(shared::ChannelType::Reserved);
}

// Another channel has connected the session already: the proxy's last
// exchange with the agent succeeded and the negotiation stands.
bool alreadyConnected(SessionChannel& handle) {
  uint32_t linkUp = 0;
  const SessionReply reply = handle.request(
      shared::session_request::kStatistics, nullptr,
      [&](const shared::SessionArea& area) { linkUp = area.data.statistics.connected; });
  const shared::SessionArea& area = *handle.area();
  return reply.answered && linkUp == 1 && area.negotiated == 1 &&
         area.osType != shared::os_type::kLimited;
}

// Query and negotiation; 0 when the session is connected.
int32_t establish(SessionChannel& handle, ConnectContext& context, std::string_view sessionKey,
                  kernel::Handle connectedEvent) {
  const int32_t queried = queryAgent(handle, sessionKey);
  if (queried != error::kSuccess) return queried;

  const shared::SessionArea& area = *handle.area();
  if (area.osType == shared::os_type::kLimited) {
    if (!usesAnyChannelOfLimitedAgents(handle.channel())) {
      logLinkText(handle, log_flags::kError, text_number::kNoRights);
      return error::kNotSupported;
    }
    if (area.inUse == kInUseByAnotherConsole) {
      logLinkText(handle, log_flags::kErrorPopUp, text_number::kAgentBusy);
      return error::kAgentBusy;
    }
  }

  const int32_t negotiated = negotiate(handle, context);
  if (negotiated != 0) {
    if (!context.quiet) {
      if (negotiated == shared::negotiation_result::kBusy) {
        logLinkText(handle, log_flags::kErrorPopUp, text_number::kAgentBusy);
      } else {
        logLinkText(handle, log_flags::kError, text_number::kNoSession);
      }
    }
    return negotiated;
  }
  if (connectedEvent != kernel::kNullHandle) kernel::pulse_event(connectedEvent);
  logLinkText(handle, log_flags::kInformation, text_number::kConnected);
  return error::kSuccess;
}

}  // namespace

int32_t runConnectSequence(SessionChannel& handle, ConnectContext& context,
                           std::string_view sessionKey, kernel::Handle connectedEvent) {
  if (!handle.lockConnect(kConnectMutexWaitMs)) {
    if (!context.quiet) logLinkText(handle, log_flags::kError, text_number::kRequestFailed);
    return error::kFailed;
  }
  int32_t result = error::kSuccess;
  if (!alreadyConnected(handle)) result = establish(handle, context, sessionKey, connectedEvent);
  if (result == error::kSuccess) {
    int32_t answer = 0;
    result = checkRightsAndPermission(handle, context.owner, answer);
    // The line says what happened: a missing right, or how the user's
    // prompt ended.
    if (result != error::kSuccess && !context.quiet) {
      logLinkText(handle, log_flags::kError, rightsFailureText(result, answer));
    }
  }
  handle.unlockConnect();
  return result;
}

}  // namespace zel::transport
