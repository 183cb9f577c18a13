// Parts of the connect sequence that need no agent: grants and their
// lifetime, what each end of a permission prompt makes of a connect, the
// rights old agents lose, the session key text and the insert types of
// LogClientMessageEx.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shared/session_area.h"
#include "transport/core_service.h"
#include "transport/insert_arguments.h"
#include "transport/negotiation.h"
#include "transport/rights_check.h"

namespace zel::transport {
namespace {

std::unique_ptr<shared::SessionArea> askingArea() {
  auto area = std::make_unique<shared::SessionArea>();  // zeroed
  area->userSecurity = 1;
  return area;
}

TEST(Grants, AreHonouredForTwentySecondsAcrossTheTickWrap) {
  auto area = askingArea();
  const uint32_t granted = 0xFFFFF000u;
  EXPECT_TRUE(permissionNeeded(*area, 1, false, granted)) << "never asked";
  EXPECT_EQ(recordPermissionAnswer(*area, 1, 33, granted), 0);
  EXPECT_FALSE(permissionNeeded(*area, 1, false, granted + 20000));
  EXPECT_TRUE(permissionNeeded(*area, 1, false, granted + 20001));
  EXPECT_TRUE(permissionNeeded(*area, 2, false, granted + 1)) << "grants are per channel";
  EXPECT_FALSE(permissionNeeded(*area, 4, false, granted)) << "session information never asks";
  EXPECT_FALSE(permissionNeeded(*area, 5, false, granted));
  EXPECT_FALSE(permissionNeeded(*area, 3, true, granted)) << "the no-prompt handle";
  EXPECT_FALSE(permissionNeeded(*area, 9, false, granted));
  area->userSecurity = 0;
  EXPECT_FALSE(permissionNeeded(*area, 2, false, granted));
}

TEST(Grants, AGrantForEveryChannelLastsForGood) {
  auto area = askingArea();
  EXPECT_EQ(recordPermissionAnswer(*area, 0, 37, 1000), 0);
  for (int32_t channel = 0; channel < shared::kChannelCount; ++channel) {
    EXPECT_FALSE(permissionNeeded(*area, channel, false, 1000 + 3600000)) << channel;
  }
  EXPECT_EQ(area->transactionBuffer[0], 0) << "nothing written past the grant slots";
}

TEST(Grants, EveryEndOfAPromptHasItsResult) {
  const struct {
    int32_t status;
    int32_t result;
  } cases[] = {{33, 0}, {37, 0},  {34, -12}, {35, -13}, {36, -14},
               {2, -1}, {-4, -1}, {-1, -1},  {0, -1},   {99, -1}};
  for (const auto& c : cases) {
    auto area = askingArea();
    EXPECT_EQ(recordPermissionAnswer(*area, 1, c.status, 5000), c.result) << c.status;
    EXPECT_EQ(permissionNeeded(*area, 1, false, 5001), c.result != 0) << c.status;
  }
  auto area = askingArea();
  recordPermissionAnswer(*area, 1, 33, 0);
  EXPECT_FALSE(permissionNeeded(*area, 1, false, 10)) << "a grant at tick 0 still counts";
}

TEST(Rights, OldAgentsOfType128NeverGetFileTransferRebootOrPrograms) {
  const struct {
    uint32_t osType;
    uint16_t version;
    uint32_t stored;
  } cases[] = {{128, 2, 0x11}, {128, 3, 0xF1}, {2, 2, 0xF1}};
  for (const auto& c : cases) {
    auto area = askingArea();
    area->osType = c.osType;
    area->agentVersion = c.version;
    storeRights(*area, 0xF1);
    EXPECT_EQ(area->viewerRights, c.stored) << c.osType << " v" << c.version;
  }
}

TEST(SessionKey, IsCutTo256BytesAtACharacter) {
  EXPECT_EQ(sessionKeyText("abc"), "abc");
  EXPECT_EQ(sessionKeyText(std::string(300, 'k')), std::string(256, 'k'));
  const std::string accented = std::string(255, 'k') + "\xc3\xa9";
  EXPECT_EQ(sessionKeyText(accented), std::string(255, 'k'));
}

TEST(InsertKinds, FollowTheFirstUseOfEachNumber) {
  using K = InsertKind;
  const struct {
    const char* pattern;
    std::vector<InsertKind> kinds;
  } cases[] = {
      {"plain", {}},
      {"%1!s! in tree %2!s!", {K::kText, K::kText}},
      {"%2 then %1!d!", {K::kInt, K::kText}},
      {"%1!c! %1!s!", {K::kCharacter}},
      {"%1!08lx! %2!I64u!", {K::kWideInt, K::kWideInt}},
      {"%1 %3", {K::kText}},       // 2 is never used: 3 cannot be reached
      {"%1!*d! %2", {}},           // a width from the arguments is not read
      {"100%% %n%1", {K::kText}},  // escapes take no argument
      {"%1!f!", {}},               // floating point is not supported
      {"%10 %1", {K::kText}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(insertKinds(c.pattern), c.kinds) << c.pattern;
  }
}

}  // namespace
}  // namespace zel::transport
