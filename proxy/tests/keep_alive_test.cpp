// The keep-alive rule of the view link, tick by tick.
#include <gtest/gtest.h>

#include "proxy/keep_alive.h"

namespace zel::proxy {
namespace {

TEST(KeepAlive, Rule) {
  const ViewTimings timings;  // 10 s interval, dead at 40,001 ms
  constexpr uint32_t kNow = 100000;
  struct Case {
    const char* name;
    KeepAliveTicks ticks;
    KeepAliveAction action;
    uint32_t now = kNow;
  };
  const Case cases[] = {
      {"nothing received yet", {std::nullopt, kNow - 50000, std::nullopt}, KeepAliveAction::kNone},
      {"received 40,001 ms ago", {kNow - 40001, kNow, kNow}, KeepAliveAction::kDead},
      {"received 40,000 ms ago", {kNow - 40000, kNow, kNow - 20000}, KeepAliveAction::kSend},
      {"quiet both ways", {kNow - 10001, kNow - 10001, std::nullopt}, KeepAliveAction::kSend},
      {"only sending is quiet", {kNow - 5, kNow - 10001, kNow - 10001}, KeepAliveAction::kSend},
      {"only receiving is quiet", {kNow - 10001, kNow - 5, kNow - 10001}, KeepAliveAction::kSend},
      {"busy both ways", {kNow - 5, kNow - 5, std::nullopt}, KeepAliveAction::kNone},
      {"keep-alive 10,000 ms ago",
       {kNow - 20000, kNow - 20000, kNow - 10000},
       KeepAliveAction::kNone},
      {"counter wrapped", {0xFFFFFF00u, 0xFFFFFF00u, std::nullopt}, KeepAliveAction::kNone, 0x100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keepAliveAction(c.now, c.ticks, timings), c.action) << c.name;
}

}  // namespace
}  // namespace zel::proxy
