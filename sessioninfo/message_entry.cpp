#include "sessioninfo/message_entry.h"

namespace zel::sessinfo {

namespace {

constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;

}  // namespace

MessageIcon iconForFlags(uint32_t flags) {
  if ((flags & kFlagInformation) == kFlagInformation) return MessageIcon::kInformation;
  if ((flags & kFlagWarning) == kFlagWarning) return MessageIcon::kWarning;
  if ((flags & kFlagError) == kFlagError) return MessageIcon::kError;
  return MessageIcon::kNone;
}

int64_t messageTimeOfDayMs(int64_t creationTimeOfDayMs, uint32_t creationTick,
                           uint32_t messageTick) {
  // Signed: a message logged before the list was made lies in the past, not
  // 49 days ahead.
  const auto delta = static_cast<int32_t>(messageTick - creationTick);
  int64_t ms = (creationTimeOfDayMs + delta) % kDayMs;
  return ms < 0 ? ms + kDayMs : ms;
}

}  // namespace zel::sessinfo
