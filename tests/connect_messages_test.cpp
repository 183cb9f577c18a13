// Session messages against the real proxy and a reference agent: entries
// added by the tools, by zellink's own numbered texts and by the agent, read
// back with the remaining count; the diagnostic switch on the view link.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "refagent/reference_agent.h"
#include "tests/connect_test_support.h"
#include "transport/zellink.h"

namespace {

using namespace std::chrono_literals;
using zel::testing::AgentHost;
using zel::testing::drainLog;
using zel::testing::openChannel;

// A tool's own text table, as LogClientMessageEx receives it.
struct ToolTexts {
  ZelTextTable table{&ToolTexts::load};

  static int32_t load(const ZelTextTable*, uint32_t number, char* buffer, int32_t size) {
    const char* text = nullptr;
    switch (number) {
      case 5001:
        text = "Copied %1!s! (%2!d! bytes) to %3.";
        break;
      case 5002:
        text = "Started %1!s!";
        break;
      default:
        return 0;
    }
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text);
    return 1;
  }
};

TEST(SessionMessages, ThreeEntriesReadFourTimes) {
  AgentHost host;
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
  drainLog(handle);  // the proxy's own lines about contacting the agent
  EXPECT_EQ(LogClientMessage(handle, 0x40, "one %d", 1), 1);
  EXPECT_EQ(LogClientMessage(handle, 0x30, "two"), 1);
  EXPECT_EQ(LogClientMessage(handle, 0x10010, "three %s", "x"), 1);
  const int32_t expected[] = {2, 1, 0, -1};
  const char* texts[] = {"one 1", "two", "three x"};
  const uint32_t flags[] = {0x40, 0x30, 0x10010};
  for (int i = 0; i < 4; ++i) {
    char text[64] = "unchanged";
    uint32_t tick = 0;
    uint32_t flag = 0;
    EXPECT_EQ(ReadLogMessage(handle, &tick, &flag, text, sizeof(text)), expected[i]) << i;
    if (i < 3) {
      EXPECT_STREQ(text, texts[i]);
      EXPECT_EQ(flag, flags[i]);
    }
  }
  EXPECT_EQ(LogClientMessage(nullptr, 0x40, "nobody"), 0);
  EXPECT_EQ(ReadLogMessage(nullptr, nullptr, nullptr, nullptr, 0), -1);
  CloseClientHandle(handle);
}

TEST(SessionMessages, TextsAreCutAndAlwaysTerminated) {
  AgentHost host;
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
  drainLog(handle);
  const std::string long300(300, 'a');
  ASSERT_EQ(LogClientMessage(handle, 0x40, "%s", long300.c_str()), 1);
  ASSERT_EQ(LogClientMessage(handle, 0x40, "%s", long300.c_str()), 1);
  char small[50];
  std::memset(small, 'z', sizeof(small));
  ASSERT_EQ(ReadLogMessage(handle, nullptr, nullptr, small, sizeof(small)), 1);
  EXPECT_EQ(small[49], '\0');
  EXPECT_EQ(std::string(small), std::string(49, 'a'));
  char big[400];
  ASSERT_EQ(ReadLogMessage(handle, nullptr, nullptr, big, sizeof(big)), 0);
  EXPECT_EQ(std::string(big), std::string(255, 'a')) << "a text holds at most 255 characters";
  CloseClientHandle(handle);
}

TEST(SessionMessages, NumberedTextsOfZellinkAndOfATool) {
  AgentHost host;
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_FILE_TRANSFER);
  drainLog(handle);
  ToolTexts tool;
  EXPECT_EQ(LogClientMessageEx(&tool.table, handle, 0x40, 5001, "a.txt", 1200, "C:\\in"), 1);
  EXPECT_EQ(LogClientMessageEx(&tool.table, handle, 0x40, 5002, "notepad.exe"), 1);
  EXPECT_EQ(LogClientMessageEx(nullptr, handle, 0x10, 33), 1) << "zellink's own table";
  EXPECT_EQ(LogClientMessageEx(&tool.table, handle, 0x40, 9999), 1) << "a missing text: empty";
  const auto lines = drainLog(handle);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "Copied a.txt (1200 bytes) to C:\\in.");
  EXPECT_EQ(lines[1].text, "Started notepad.exe");
  EXPECT_EQ(lines[2].text, "Connected to the client machine.");
  EXPECT_EQ(lines[2].flags, 0x10u);
  EXPECT_EQ(lines[3].text, "");
  CloseClientHandle(handle);
}

TEST(SessionMessages, TheAgentsRecordsAndTheDiagnosticSwitch) {
  AgentHost host;
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
  ASSERT_EQ(ConnectToClient(handle, nullptr, 0), 0);
  ASSERT_EQ(SetClientDiagnostic(handle, 3, 0xFF), 1);
  auto& view = host.agent().view();
  ASSERT_TRUE(view.waitFor([](const auto& c) { return c.messages >= 1; }, 30s));
  bool found = false;
  for (const auto& message : view.messages()) {
    found = found || message.body == std::vector<uint8_t>{11, 8, 0, 4, 3, 0xFF, 0, 0};
  }
  EXPECT_TRUE(found) << "the switch travels as a tool message of channel 4";

  drainLog(handle);
  ASSERT_TRUE(view.sendLog({{3, 0x30, "Agent restarted"}, {4, 0x10, "Disk full"}}));
  std::vector<zel::testing::LogLine> lines;
  for (int i = 0; i < 300 && lines.size() < 2; ++i) {
    auto more = drainLog(handle);
    lines.insert(lines.end(), more.begin(), more.end());
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Agent restarted");
  EXPECT_EQ(lines[0].flags, 0x30u);
  EXPECT_EQ(lines[1].text, "Disk full");
  CloseClientHandle(handle);
}

}  // namespace
