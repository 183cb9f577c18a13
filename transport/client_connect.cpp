#include "transport/client_connect.h"

#include "platform/system/tick_count.h"
#include "shared/codes.h"
#include "shared/transport_errors.h"
#include "transport/agent_query.h"
#include "transport/connect_context.h"
#include "transport/connect_sequence.h"
#include "transport/core_service.h"
#include "transport/link_settings.h"
#include "transport/link_state.h"
#include "transport/link_texts.h"
#include "transport/negotiation.h"
#include "transport/permission_prompt.h"
#include "transport/rights_check.h"
#include "transport/session_messages.h"

namespace zel::transport {

namespace error = shared::transport_error;

namespace {

constexpr int32_t kRemoteControl = static_cast<int32_t>(shared::ChannelType::RemoteControl);

bool limitedAgentsServe(int32_t channel) {
  return channel == kRemoteControl ||
         channel == static_cast<int32_t>(shared::ChannelType::SessionInfo) ||
         channel == static_cast<int32_t>(shared::ChannelType::Reserved);
}

// Query, negotiation and permission of a reset, under the connect mutex.
bool reconnectAfterReset(LinkState& link, SessionChannel& handle) {
  if (!handle.lockConnect(kConnectMutexWaitMs)) return false;
  ConnectContext context;
  context.quiet = true;
  bool connected = queryAgent(handle, link.sessionKey()) == error::kSuccess &&
                   negotiate(handle, context) == 0 &&
                   (handle.area()->viewerRights & shared::rights::kRemoteControl) != 0;
  if (connected && permissionNeeded(*handle.area(), kRemoteControl, handle.noPermissionPrompt(),
                                    system::tickCount())) {
    const int32_t answer = askUserPermission(handle, kRemoteControl, nullptr);
    connected = recordPermissionAnswer(*handle.area(), kRemoteControl, answer,
                                       system::tickCount()) == error::kSuccess;
  }
  handle.unlockConnect();
  return connected;
}

}  // namespace

int32_t connectToClient(LinkState& link, SessionChannel& handle, void* owner,
                        bool allowCoreService) {
  if (!limitedAgentsServe(handle.channel()) && handle.area()->osType == shared::os_type::kLimited) {
    logLinkText(handle, log_flags::kError, text_number::kNoRights);
    return error::kNotSupported;
  }
  ConnectContext context;
  context.owner = owner;
  int32_t result = runConnectSequence(handle, context, link.sessionKey(), link.connectedEvent());
  // A refused console asks the core service only where one is configured:
  // without one there is nobody to authorise it, and asking would only
  // prompt the operator for credentials to a server that does not exist.
  if (result == error::kFailed && allowCoreService && configuredCoreServer()) {
    result = connectThroughCoreService(link, handle, context);
  }
  // Only a connect that found no agent says so; every other failure has
  // logged its own reason, which this line would contradict.
  if (result == error::kNoAgent) logLinkText(handle, log_flags::kError, text_number::kNoAgent);
  return result;
}

void resetHandle(LinkState& link, SessionChannel& handle) {
  if (handle.channel() != kRemoteControl) return;
  if (!handle.terminated()) handle.endSession();
  link.reopen(handle);
}

bool resetClientHandle(LinkState& link, SessionChannel& handle) {
  if (handle.channel() != kRemoteControl) return false;
  handle.area()->resetInProgress = 1;
  resetHandle(link, handle);
  // The handle may be on a new session area now: it carries the mark too.
  handle.area()->resetInProgress = 1;
  bool connected = handle.pause(kResetSettleMs) && reconnectAfterReset(link, handle);
  // The mark goes whatever happened, so that a later connect takes busy
  // answers as busy again.
  handle.area()->resetInProgress = 0;
  if (connected && handle.terminated()) handle.endSession();
  return connected;
}

}  // namespace zel::transport
