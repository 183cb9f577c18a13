#include "transport/rights_check.h"

#include "platform/system/tick_count.h"
#include "shared/codes.h"
#include "shared/permission_requests.h"
#include "shared/transport_errors.h"
#include "transport/link_texts.h"
#include "transport/permission_prompt.h"

namespace zel::transport {

namespace error = shared::transport_error;
namespace status = shared::permission_status;

bool permissionNeeded(const shared::SessionArea& area, int32_t channel, bool noPrompt,
                      uint32_t now) {
  if (noPrompt || !shared::isValidChannel(channel)) return false;
  if ((area.userSecurity & shared::kUserSecurityAskPermission) == 0) return false;
  if (channel == static_cast<int32_t>(shared::ChannelType::SessionInfo) ||
      channel == static_cast<int32_t>(shared::ChannelType::Reserved)) {
    return false;
  }
  const uint32_t granted = area.grantTime[channel];
  if (granted == shared::kGrantedForGood) return false;
  return granted == 0 || now - granted >= kGrantLifetimeMs;
}

int32_t recordPermissionAnswer(shared::SessionArea& area, int32_t channel, int32_t answer,
                               uint32_t now) {
  switch (answer) {
    case status::kGranted:
      // 0 means "never asked": a grant at tick 0 is kept as tick 1.
      area.grantTime[channel] = now != 0 ? now : 1;
      return error::kSuccess;
    case status::kGrantedForAll:
      shared::grantEveryChannel(area);
      return error::kSuccess;
    case status::kDenied:
      return error::kPermissionDenied;
    case status::kTimedOut:
      return error::kPermissionTimedOut;
    case status::kCancelled:
      return error::kPermissionUnavailable;
    default:
      return error::kFailed;
  }
}

int32_t checkRightsAndPermission(SessionChannel& handle, void* owner, int32_t& answer) {
  answer = 0;
  const int32_t channel = handle.channel();
  shared::SessionArea& area = *handle.area();
  if ((area.viewerRights & shared::requiredRights(static_cast<shared::ChannelType>(channel))) ==
      0) {
    return error::kNoChannelRight;
  }
  if (!permissionNeeded(area, channel, handle.noPermissionPrompt(), system::tickCount())) {
    return error::kSuccess;
  }
  answer = askUserPermission(handle, channel, owner);
  return recordPermissionAnswer(area, channel, answer, system::tickCount());
}

uint32_t rightsFailureText(int32_t code, int32_t answer) {
  if (code == error::kNoChannelRight || code == error::kNoRights) return text_number::kNoRights;
  switch (answer) {
    case status::kDenied:
      return text_number::kPermissionDenied;
    case status::kTimedOut:
    case status::kConsoleTimedOut:
      return text_number::kPermissionTimedOut;
    case status::kAgentGone:
      return text_number::kAgentGoneDuringPermission;
    default:
      return text_number::kPermissionUnavailable;
  }
}

}  // namespace zel::transport
