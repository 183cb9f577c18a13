// Asking the agent's user for permission to use a channel: the prompt start,
// the status polls every two seconds until the user answers or the console's
// own time-out (the configured time-out plus ten seconds) passes, and the
// cancel. With a user interface the wait shows the modal "Asking for user's
// permission..." dialog; without one it runs to the same end unseen.
#pragma once

#include <cstdint>
#include <string>

#include "transport/link_dialogs.h"
#include "transport/session_channel.h"

namespace zel::transport {

inline constexpr uint32_t kPermissionPollIntervalMs = 2000;
inline constexpr uint32_t kPermissionPollRetryPauseMs = 200;
// The console waits this much longer than the agent's user has.
inline constexpr uint32_t kPermissionGraceSeconds = 10;

// The status the wait ended with (see shared/permission_requests.h); -1 when
// the prompt could not be started.
int32_t askUserPermission(SessionChannel& handle, int32_t channel, void* owner);

// The polls of one wait, each call one interval.
class PermissionPoller final : public PermissionWaitSteps {
 public:
  PermissionPoller(SessionChannel& handle, uint32_t timeoutSeconds, uint32_t retries);

  bool tick(int32_t& status, std::string& notice) override;
  int32_t cancel() override;
  // The tool cancelled the handle's requests since the wait began.
  bool cancelRequested() const;

 private:
  // One status poll: the first nonzero status of up to `retries_` requests.
  int32_t poll();
  uint32_t remainingMs() const;

  SessionChannel& handle_;
  uint32_t limitSeconds_;  // the time-out plus the grace
  uint32_t retries_;
  uint32_t elapsedSeconds_ = 0;
  uint32_t startTick_;
  uint64_t cancelsAtStart_;
};

}  // namespace zel::transport
