// Session information over UDP: the session-information channel of an agent
// that answers only datagrams connects, reports the UDP transport, and once
// another tool's message has connected the datagram view link, receives the
// agent's names update and log records through zellink and the real proxy.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/connect_test_support.h"

namespace zel::testing {
namespace {

TEST(SessionInformationOverUdp, NamesAndLogRecordsArrive) {
  AgentHost host({}, [](refagent::AgentOptions& options) {
    options.tcp = false;
    options.udp = true;
  });
  ClientHandle info = openChannel(host.text(), 4);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(ConnectToClient(info, nullptr, 0), 0);
  EXPECT_EQ(GetClientProtocolType(info), 4) << "UDP";
  ClientHandle chat = openChannel(host.text(), 1);
  ASSERT_NE(chat, nullptr);
  ASSERT_EQ(ConnectToClient(chat, nullptr, 0), 0);
  std::vector<uint8_t> hello = {11, 5, 0, 1, 'h'};
  ASSERT_GT(SendBuffer(chat, hello.data(), static_cast<int32_t>(hello.size())), 0);
  ASSERT_TRUE(host.agent().view().waitFor([](const auto& c) { return c.messages >= 1; },
                                          std::chrono::seconds(30)));

  ASSERT_TRUE(host.agent().view().sendNames("UDP-DESKTOP", "operator"));
  ASSERT_TRUE(host.agent().view().sendLog({{3, 0x30, "Disk space is low on the agent."}}));
  std::vector<uint8_t> buffer(65536);
  EXPECT_EQ(RecvBuffer(info, buffer.data(), static_cast<int32_t>(buffer.size()), 30000),
            ZEL_NOTIFY_NAMES_CHANGED);
  bool logged = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!logged && std::chrono::steady_clock::now() < deadline) {
    for (const LogLine& line : drainLog(info))
      logged = logged || (line.text == "Disk space is low on the agent." && line.flags == 0x30);
  }
  EXPECT_TRUE(logged);
  CloseClientHandle(chat);
  CloseClientHandle(info);
}

}  // namespace
}  // namespace zel::testing
