// Every export refuses what it cannot use instead of crashing its host:
// handles that name no live object, and buffers or strings that cannot be
// read or written.
#include <sys/mman.h>

#include "ftengine/tests/agent_link.h"

namespace zel::ftengine::testing {
namespace {

class Guard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(link_.open(), 0);
    // A page that cannot be touched, and a read-only one.
    page_ = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    readOnly_ = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page_, MAP_FAILED);
    ASSERT_NE(readOnly_, MAP_FAILED);
  }
  void TearDown() override {
    munmap(page_, 4096);
    munmap(readOnly_, 4096);
  }
  ScratchFolder root_;
  AgentLink link_{serve(root_)};
  void* page_ = nullptr;
  void* readOnly_ = nullptr;
};

TEST_F(Guard, HandlesThatNameNothing) {
  auto* bogusSession = reinterpret_cast<FT_SESSION*>(0x1234);
  auto* bogusTransfer = reinterpret_cast<FT_TRANSFER*>(0x5678);
  FT_CAPS caps;
  EXPECT_EQ(FTGetCapabilities(bogusSession, &caps), FTERR_EXCEPTION);
  EXPECT_EQ(FTGetCapabilities(nullptr, &caps), FTERR_BAD_SESSION);
  EXPECT_EQ(FTCreateNewFolder(bogusSession, "C:\\x"), FTERR_EXCEPTION);
  EXPECT_EQ(FTCloseSession(bogusSession), FTERR_EXCEPTION);
  EXPECT_EQ(FTCloseSession(nullptr), FTERR_BAD_SESSION);
  EXPECT_EQ(FTQueryCopyStatus(bogusTransfer), FTERR_EXCEPTION);
  EXPECT_EQ(FTQueryCopyStatus(nullptr), FT_WIN32_INVALID_HANDLE);
  EXPECT_EQ(FTWaitForCompletion(nullptr, 0), FT_WIN32_INVALID_HANDLE);
  EXPECT_EQ(FTCloseCopyHandle(nullptr), FT_WIN32_INVALID_HANDLE);
  EXPECT_EQ(FTCloseCopyHandle(bogusTransfer), FTERR_EXCEPTION);
  EXPECT_EQ(FTCancel(nullptr, bogusTransfer), FTERR_BAD_SESSION);
  EXPECT_EQ(FTCancel(link_.session(), bogusTransfer), FTERR_EXCEPTION);
  // A transfer on a session that is not one ends at once with the fault.
  FT_TRANSFER* t = FTGetFile(bogusSession, 0, "C:\\x", "/tmp/x", nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(FTQueryCopyStatus(t), FTERR_EXCEPTION);
  EXPECT_EQ(FTCloseCopyHandle(t), 0);
  EXPECT_EQ(FTCloseCopyHandle(t), FTERR_EXCEPTION);  // closed handles name nothing
}

TEST_F(Guard, BuffersAndStringsThatCannotBeUsed) {
  FT_SESSION* s = link_.session();
  EXPECT_EQ(FTGetCapabilities(s, static_cast<FT_CAPS*>(page_)), FTERR_EXCEPTION);
  EXPECT_EQ(FTGetCapabilities(s, static_cast<FT_CAPS*>(readOnly_)), FTERR_EXCEPTION);
  EXPECT_EQ(FTCreateNewFolder(s, static_cast<const char*>(page_)), FTERR_EXCEPTION);
  EXPECT_EQ(FTGetFolderSize(s, "C:\\", static_cast<FT_FOLDER_SIZE*>(readOnly_)), FTERR_EXCEPTION);
  EXPECT_EQ(FTRemoteExecute(s, "true", 0, nullptr), FTERR_EXCEPTION);
  EXPECT_EQ(FTFindFile(s, static_cast<const std::uint8_t*>(page_), nullptr), FTERR_EXCEPTION);
  FT_SESSION* out = nullptr;
  EXPECT_EQ(FTOpenSession("x", nullptr, 100, &AgentLink::callback, 32768,
                          static_cast<FT_SESSION**>(readOnly_)),
            FTERR_EXCEPTION);
  EXPECT_EQ(FTOpenSession(static_cast<const char*>(page_), &link_, 100, &AgentLink::callback, 32768,
                          &out),
            FTERR_EXCEPTION);
  EXPECT_EQ(FTReceiveData(page_, 100), 0);
  EXPECT_EQ(FTReceiveData(nullptr, 100), 0);
  // A text that runs into the untouchable page without its NUL.
  char* edge = static_cast<char*>(
      mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(edge, MAP_FAILED);
  ASSERT_EQ(mprotect(edge + 4096, 4096, PROT_NONE), 0);
  std::memset(edge, 'a', 4096);
  EXPECT_EQ(FTCreateNewFolder(s, edge + 4000), FTERR_EXCEPTION);
  edge[4095] = 0;
  EXPECT_EQ(FTCreateNewFolder(s, edge + 4090), 0);  // "aaaaa" ends just before the page
  munmap(edge, 8192);
  // The session is unharmed.
  EXPECT_EQ(FTCreateNewFolder(s, "C:\\fine"), 0);
}

TEST_F(Guard, ReceivedMessagesThatNameNothingAreRefused) {
  std::uint8_t m[15] = {131, 15, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x63, 0x00, 0x05, 0x00};
  EXPECT_EQ(FTReceiveData(m, sizeof m), 0);  // a transfer tag that names nothing
  m[11] = m[12] = m[13] = m[14] = 0;
  EXPECT_EQ(FTReceiveData(m, sizeof m), 0);  // tag 0
  m[0] = 99;
  EXPECT_EQ(FTReceiveData(m, sizeof m), 1);  // an unknown opcode is ignored
  m[1] = 200;
  EXPECT_EQ(FTReceiveData(m, sizeof m), 0);  // a length beyond what was received
}

}  // namespace
}  // namespace zel::ftengine::testing
