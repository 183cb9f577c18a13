// The file-transfer engine over the real session transport: a host like the
// file-transfer browser's connection opens channel 3 of a session through
// zellink (which starts the zelrelay proxy), connects, and carries the
// engine's messages in tool frames; the reference agent serves its
// file-transfer server on channel 3 of its view link.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "ftengine/zelcopy.h"
#include "refagent/ft_agent_channel.h"
#include "tests/connect_test_support.h"
#include "tests/ft_transport_host.h"
#include "tests/support/test_files.h"

namespace zel::testing {
namespace {

namespace fs = std::filesystem;

// Lists, copies a file of `size` bytes both ways (plain and compressed) and
// runs the remote operations against the agent of `host`.
void listCopyAndOperate(AgentHost& host, size_t size) {
  const fs::path base = fs::path(::testing::TempDir()) / ("zelft-" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "remote");
  fs::create_directories(base / "local");
  writeFile(base / "remote" / "hello.txt", "hello");

  host.agent().view().setRecording(false);
  refagent::ft::FtServerOptions options;
  options.root = (base / "remote").string();
  refagent::ft::FtViewChannel channel(host.agent().view(), options, 3);
  {
    TransportHost console(host.text());
    ASSERT_TRUE(console.connected());
    FT_SESSION* session = nullptr;
    ASSERT_EQ(FTOpenSession(host.formatted().c_str(), &console, 10000, &TransportHost::callback,
                            32768, &session),
              0);
    FT_CAPS caps{};
    ASSERT_EQ(FTGetCapabilities(session, &caps), 0);
    EXPECT_STREQ(caps.computerName, "REFAGENT");

    EXPECT_EQ(FTEnum(session, "C:\\", 0, nullptr), 0);
    EXPECT_EQ(FTCreateNewFolder(session, "C:\\made"), 0);
    EXPECT_TRUE(fs::is_directory(base / "remote" / "made"));

    const std::string content = patterned(size);
    writeFile(base / "local" / "up.bin", content);
    for (int flags : {0, FTF_COMPRESS}) {
      FT_TRANSFER* up = FTSendFile(session, flags, (base / "local" / "up.bin").c_str(),
                                   "C:\\made\\up.bin", nullptr);
      ASSERT_EQ(FTWaitForCompletion(up, 0xFFFFFFFFu), 0);
      EXPECT_EQ(FTQueryCopyStatus(up), 0);
      FTCloseCopyHandle(up);
      EXPECT_EQ(readFile(base / "remote" / "made" / "up.bin"), content);

      FT_TRANSFER* down = FTGetFile(session, flags, "C:\\made\\up.bin",
                                    (base / "local" / "down.bin").c_str(), nullptr);
      ASSERT_EQ(FTWaitForCompletion(down, 0xFFFFFFFFu), 0);
      EXPECT_EQ(FTQueryCopyStatus(down), 0);
      FTCloseCopyHandle(down);
      EXPECT_EQ(readFile(base / "local" / "down.bin"), content);
    }
    EXPECT_EQ(FTDeleteFile(session, "C:\\made", 1), 0);
    EXPECT_FALSE(fs::exists(base / "remote" / "made"));
    EXPECT_EQ(FTCloseSession(session), 0);
  }
  fs::remove_all(base);
}

TEST(FileTransferOverTheTransport, ListUploadDownloadAndRemoteOperations) {
  AgentHost host;
  listCopyAndOperate(host, 3 * 1024 * 1024 + 5);
}

// The same over an agent that answers only datagrams, which loses, doubles,
// delays and reorders some of them in both directions.
TEST(FileTransferOverTheTransport, OverUdpUnderInjectedLoss) {
  setenv("ZEL_RELAY_DATAGRAM_RESEND_MS", "300", 1);
  AgentHost host({}, [](refagent::AgentOptions& options) {
    options.tcp = false;
    options.udp = true;
  });
  refagent::DatagramInjection injection;
  for (refagent::DatagramFaults* faults : {&injection.toConsole, &injection.fromConsole}) {
    faults->loss = 0.05;
    faults->duplicate = 0.02;
    faults->reorder = 0.10;
    faults->delay = std::chrono::milliseconds(1);
  }
  injection.seed = 7;
  host.agent().datagramView().setInjection(injection);
  host.agent().datagramView().setRetransmitInterval(std::chrono::milliseconds(100));
  listCopyAndOperate(host, 256 * 1024 + 5);
  EXPECT_GT(host.agent().datagramView().counters().injectedLosses, 0u);
}

}  // namespace
}  // namespace zel::testing
