#include "transport/permission_prompt.h"

#include <algorithm>
#include <vector>

#include "platform/system/identity.h"
#include "platform/system/tick_count.h"
#include "shared/code_download.h"
#include "shared/codes.h"
#include "shared/permission_requests.h"
#include "transport/code_download.h"
#include "transport/connect_context.h"
#include "transport/link_settings.h"
#include "transport/link_texts.h"

namespace zel::transport {

namespace status = shared::permission_status;

namespace {

// A status request waits at most this long for its answer.
constexpr uint32_t kStatusRequestTimeoutMs = 5000;
constexpr uint32_t kCancelRequestTimeoutMs = 10000;

// Sends `request`; the reply length (0: none) with the reply in `buffer`.
uint32_t exchange(SessionChannel& handle, const std::vector<uint8_t>& request,
                  std::vector<uint8_t>& buffer, uint32_t timeoutMs) {
  buffer.assign(shared::kTransactionBufferSize, 0);
  std::copy(request.begin(), request.end(), buffer.begin());
  return handle.transact(buffer.data(), static_cast<uint32_t>(request.size()),
                         static_cast<uint32_t>(buffer.size()), timeoutMs);
}

// The warning shown when a wait ends with `result`; empty for none.
std::string noticeFor(int32_t result) {
  switch (result) {
    case status::kGranted:
    case status::kGrantedForAll:
    case status::kEndedWithoutAnswer:
      return {};
    case status::kDenied:
      return std::string(linkText(text_number::kPermissionDenied));
    case status::kTimedOut:
    case status::kConsoleTimedOut:
      return std::string(linkText(text_number::kPermissionTimedOut));
    case status::kAgentGone:
      return std::string(linkText(text_number::kAgentGoneDuringPermission));
    default:
      return std::string(linkText(text_number::kPermissionUnavailable));
  }
}

}  // namespace

PermissionPoller::PermissionPoller(SessionChannel& handle, uint32_t timeoutSeconds,
                                   uint32_t retries)
    : handle_(handle),
      limitSeconds_(timeoutSeconds + kPermissionGraceSeconds),
      retries_(retries),
      startTick_(system::tickCount()),
      cancelsAtStart_(handle.cancelCount()) {}

uint32_t PermissionPoller::remainingMs() const {
  const uint32_t elapsed = system::tickCount() - startTick_;
  const uint32_t limit = limitSeconds_ * 1000;
  return elapsed < limit ? limit - elapsed : 0;
}

int32_t PermissionPoller::poll() {
  std::vector<uint8_t> buffer;
  bool answered = false;
  uint32_t attempts = 0;
  for (uint32_t attempt = 0; attempt < retries_; ++attempt) {
    if (attempt > 0 && !handle_.pause(kPermissionPollRetryPauseMs)) break;
    const uint32_t budget = std::min(kStatusRequestTimeoutMs, remainingMs());
    if (budget == 0) break;
    ++attempts;
    const uint32_t length = exchange(handle_, shared::encodePermissionStatus(), buffer, budget);
    const std::optional<int32_t> answer =
        shared::decodePermissionStatus(std::span<const uint8_t>(buffer.data(), length));
    answered = answered || answer.has_value();
    if (answer && *answer != status::kWaiting) return *answer;
  }
  // Every request of the poll went unanswered: the agent has gone, and
  // waiting on would only end at the time-out with a misleading answer.
  if (attempts > 0 && attempts == retries_ && !answered && !cancelRequested()) {
    return status::kAgentGone;
  }
  return status::kWaiting;
}

bool PermissionPoller::cancelRequested() const {
  return handle_.cancelCount() != cancelsAtStart_;
}

bool PermissionPoller::tick(int32_t& result, std::string& notice) {
  if (cancelRequested()) {
    // The tool cancelled the handle's requests: the wait ends as Cancel does.
    result = cancel();
    return true;
  }
  elapsedSeconds_ += kPermissionPollIntervalMs / 1000;
  int32_t answer = status::kWaiting;
  if (elapsedSeconds_ < limitSeconds_ && remainingMs() > 0) answer = poll();
  if (cancelRequested()) {
    result = cancel();
    return true;
  }
  if (elapsedSeconds_ >= limitSeconds_ ||
      (remainingMs() == 0 && shared::isPermissionPending(answer))) {
    answer = status::kConsoleTimedOut;
  } else if (shared::isPermissionPending(answer)) {
    return false;
  }
  result = answer;
  notice = noticeFor(answer);
  return true;
}

int32_t PermissionPoller::cancel() {
  std::vector<uint8_t> buffer;
  exchange(handle_, shared::encodePermissionCancel(), buffer, kCancelRequestTimeoutMs);
  return status::kCancelled;
}

int32_t askUserPermission(SessionChannel& handle, int32_t channel, void* owner) {
  const uint32_t timeoutSeconds = permissionTimeOutSeconds();
  const std::string arguments = shared::permissionArguments(
      system::userName(), shared::permissionText(static_cast<shared::ChannelType>(channel)),
      static_cast<int32_t>(timeoutSeconds));
  downLoadNewCode(handle, shared::code_type::kPermissionPrompt);

  std::vector<uint8_t> buffer;
  if (exchange(handle, shared::encodePermissionStart(arguments, system::tickCount()), buffer,
               kConnectStepTimeoutMs) == 0) {
    return status::kClosed;
  }
  PermissionPoller poller(handle, timeoutSeconds, statusRetries());
  if (std::optional<int32_t> shown =
          showPermissionWait(owner, poller, kPermissionPollIntervalMs, status::kClosed)) {
    return *shown;
  }
  // No user interface: the same polls, unseen.
  int32_t result = status::kClosed;
  std::string notice;
  while (true) {
    const bool waited = handle.pause(kPermissionPollIntervalMs);
    if (!waited && !poller.cancelRequested()) return status::kClosed;  // the proxy has gone
    if (poller.tick(result, notice)) return result;
  }
}

}  // namespace zel::transport
