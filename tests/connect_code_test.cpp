// Agent code download against the real proxy and a reference agent of OS
// type 1: chunking, acknowledgements with wrong sums, the overlay files and
// the code type rules, and the permission prompt's own code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "refagent/reference_agent.h"
#include "tests/connect_test_support.h"
#include "tests/overlay_builder.h"
#include "transport/zellink.h"

namespace {

namespace fs = std::filesystem;
using zel::refagent::AgentProfile;
using zel::refagent::CodeScenario;
using zel::testing::AgentHost;
using zel::testing::codeBlock;
using zel::testing::openChannel;
using zel::testing::overlayBytes;

const std::vector<uint8_t> kBlock1 = codeBlock(1000, 1);
const std::vector<uint8_t> kBlock2 = codeBlock(1001, 2);
const std::vector<uint8_t> kBlock6 = codeBlock(600, 6);
const std::vector<uint8_t> kSecondBlock1 = codeBlock(10, 9);

class CodeDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("zel-code-" + std::to_string(getpid()));
    fs::create_directories(directory_);
    std::vector<std::vector<uint8_t>> blocks{kBlock1, kBlock2};
    for (int type = 3; type <= 5; ++type)
      blocks.push_back(codeBlock(20, static_cast<uint8_t>(type)));
    blocks.push_back(kBlock6);
    zel::testing::writeFile(directory_ / "kodex.ovl", overlayBytes(blocks));
    zel::testing::writeFile(directory_ / "kodex98.ovl", overlayBytes({kSecondBlock1}));
    setenv("ZEL_LINK_COMPANION_DIR", directory_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(directory_); }

  static AgentProfile codeAgent() {
    AgentProfile profile;
    profile.osType = 1;
    profile.loadedCodeType = 0;
    profile.largestCodeBlock = 4096;
    return profile;
  }

  // A connected session-information handle of `host`.
  static ClientHandle connected(AgentHost& host) {
    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
    EXPECT_EQ(ConnectToClient(handle, nullptr, 0), 0);
    return handle;
  }

  fs::path directory_;
};

TEST_F(CodeDownload, BlocksGoOutIn500ByteChunks) {
  AgentHost host(codeAgent());
  ClientHandle handle = connected(host);
  ASSERT_EQ(DownLoadNewCode(1, handle), 0);
  auto seen = host.services().counters();
  EXPECT_EQ(seen.chunkNumbers, (std::vector<uint16_t>{0, 0xFFFF}));
  EXPECT_EQ(seen.chunkOffsets, (std::vector<uint16_t>{0, 500}));
  EXPECT_EQ(seen.lastBlock, kBlock1);
  EXPECT_EQ(GetLoadedCodeType(handle), 1);

  EXPECT_EQ(DownLoadNewCode(1, handle), 0);
  EXPECT_EQ(host.services().counters().codeRequests, 2u) << "the agent holds it already";

  ASSERT_EQ(DownLoadNewCode(2, handle), 0);
  seen = host.services().counters();
  EXPECT_EQ(std::vector<uint16_t>(seen.chunkNumbers.begin() + 2, seen.chunkNumbers.end()),
            (std::vector<uint16_t>{0, 1, 0xFFFF}));
  EXPECT_EQ(seen.lastBlock, kBlock2);
  EXPECT_EQ(GetLoadedCodeType(handle), 2);

  // Code type 0xFF asks the agent to drop its code.
  EXPECT_EQ(DownLoadNewCode(0xFF, handle), 0);
  EXPECT_EQ(host.services().counters().codeDrops, 1u);
  EXPECT_EQ(GetLoadedCodeType(handle), 0xFF);
  CloseClientHandle(handle);
}

TEST_F(CodeDownload, WrongSumsAreSentAgainUpToSixTimes) {
  for (int bad : {5, 6}) {
    AgentHost host(codeAgent());
    CodeScenario scenario;
    scenario.badSums = bad;
    host.services().setCodeScenario(scenario);
    ClientHandle handle = connected(host);
    const int32_t result = DownLoadNewCode(1, handle);
    const auto seen = host.services().counters();
    if (bad == 5) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(seen.chunkNumbers.size(), 7u) << "chunk 0 six times, then the last";
      EXPECT_EQ(GetLoadedCodeType(handle), 1);
    } else {
      EXPECT_EQ(result, -2);
      EXPECT_EQ(seen.chunkNumbers, std::vector<uint16_t>(6, 0));
      EXPECT_EQ(GetLoadedCodeType(handle), 0xFF) << "the next call tries again";
    }
    CloseClientHandle(handle);
  }
}

TEST_F(CodeDownload, ABadOverlaySendsNothing) {
  AgentHost host(codeAgent());
  ClientHandle handle = connected(host);
  zel::testing::OverlayLayout old;
  old.version = "v2.0";
  zel::testing::writeFile(directory_ / "kodex.ovl", overlayBytes({kBlock1}, old));
  EXPECT_EQ(DownLoadNewCode(1, handle), -1);
  EXPECT_EQ(GetLoadedCodeType(handle), 0xFF);
  fs::remove(directory_ / "kodex.ovl");
  EXPECT_EQ(DownLoadNewCode(1, handle), -1);
  EXPECT_EQ(DownLoadNewCode(15, handle), -1) << "only blocks 1 to 14 exist";
  EXPECT_EQ(host.services().counters().codeRequests, 0u);
  CloseClientHandle(handle);
}

TEST_F(CodeDownload, WhichAgentsTakeWhichCode) {
  struct Case {
    const char* name;
    uint16_t osType;
    uint8_t loaded;
    uint16_t architecture;
    uint32_t flags;
    uint16_t largest;
    int32_t result;
    std::vector<uint8_t> block;  // empty: nothing sent
  };
  const Case cases[] = {
      {"another OS type", 2, 0, 0, 0, 4096, 0, {}},
      {"an agent that takes no code (0xFE)", 1, 0xFE, 0, 0, 4096, 0, {}},
      {"an NT agent (0xFD)", 1, 0xFD, 0, 0, 4096, 0, {}},
      {"second overlay flag: type 1 becomes 2", 1, 0, 0, 0x200, 4096, 0, kBlock2},
      {"architecture 0x200 reads kodex98.ovl", 1, 0, 0x200, 0, 4096, 0, kSecondBlock1},
      {"a block above the agent's limit", 1, 0, 0, 0, 999, -1, {}},
  };
  for (const Case& c : cases) {
    AgentProfile profile = codeAgent();
    profile.osType = c.osType;
    profile.loadedCodeType = c.loaded;
    profile.architecture = c.architecture;
    profile.flags = c.flags;
    profile.largestCodeBlock = c.largest;
    AgentHost host(profile);
    ClientHandle handle = connected(host);
    EXPECT_EQ(DownLoadNewCode(1, handle), c.result) << c.name;
    const auto seen = host.services().counters();
    EXPECT_EQ(seen.codeRequests == 0, c.block.empty()) << c.name;
    EXPECT_EQ(seen.lastBlock, c.block) << c.name;
    CloseClientHandle(handle);
  }
}

TEST_F(CodeDownload, ThePermissionPromptBringsItsOwnCode) {
  AgentProfile profile = codeAgent();
  profile.userSecurity = 1;
  AgentHost host(profile);
  ClientHandle info = connected(host);
  ClientHandle chat = openChannel(host.text(), ZEL_CHANNEL_CHAT);
  EXPECT_EQ(ConnectToClient(chat, nullptr, 0), 0);
  const auto seen = host.services().counters();
  EXPECT_EQ(seen.lastBlock, kBlock6);
  EXPECT_EQ(seen.permissionPrompts, 1u);
  EXPECT_EQ(GetLoadedCodeType(chat), 6);
  CloseClientHandle(chat);
  CloseClientHandle(info);
}

}  // namespace
