#include "platform/components/event_sinks.h"

#include <gtest/gtest.h>

#include <string>

namespace zel::components {
namespace {

struct Recorder {
  std::string* log;
  char name;
  void onEvent(int value) { *log += name + std::to_string(value); }
};

TEST(EventSinks, SinksHearEventsInConnectionOrderUntilDisconnected) {
  std::string log;
  Recorder a{&log, 'a'};
  Recorder b{&log, 'b'};
  EventSinks<Recorder> sinks;
  EXPECT_EQ(sinks.connect(nullptr), 0u);
  const uint32_t first = sinks.connect(&a);
  const uint32_t second = sinks.connect(&b);
  EXPECT_NE(first, second);
  sinks.fire([](Recorder& r) { r.onEvent(1); });
  EXPECT_TRUE(sinks.disconnect(first));
  EXPECT_FALSE(sinks.disconnect(first));
  sinks.fire([](Recorder& r) { r.onEvent(2); });
  EXPECT_EQ(log, "a1b1b2");
}

TEST(EventSinks, ASinkDisconnectedDuringAnEventIsNotCalledAfterwards) {
  std::string log;
  Recorder a{&log, 'a'};
  Recorder b{&log, 'b'};
  EventSinks<Recorder> sinks;
  sinks.connect(&a);
  const uint32_t cookieB = sinks.connect(&b);
  sinks.fire([&](Recorder& r) {
    r.onEvent(0);
    sinks.disconnect(cookieB);
  });
  EXPECT_EQ(log, "a0");
  EXPECT_FALSE(sinks.empty());
}

}  // namespace
}  // namespace zel::components
