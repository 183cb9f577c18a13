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

namespace zel::testing {
namespace {

namespace fs = std::filesystem;

// The console's side: one transport channel and the receive thread that
// hands every file-transfer message to the engine.
class TransportHost {
 public:
  explicit TransportHost(const std::string& address) {
    handle_ = openChannel(address, 3);
    if (handle_ == nullptr) return;
    connected_ = ConnectToClient(handle_, nullptr, 0) == 0;
    if (connected_) receiver_ = std::thread([this] { receive(); });
  }
  ~TransportHost() {
    stop_ = true;
    if (receiver_.joinable()) receiver_.join();
    if (handle_ != nullptr) CloseClientHandle(handle_);
  }
  bool connected() const { return connected_; }

  static int callback(FT_SESSION*, int type, void* data, uint32_t length, void* user) {
    auto* host = static_cast<TransportHost*>(user);
    if (type == FTCB_OPEN) return 1;
    if (type != FTCB_SEND || host == nullptr) return type == FTCB_FILE || type == FTCB_DRIVE;
    // One frame per message: byte 11, the frame length, the channel.
    std::lock_guard<std::mutex> hold(host->sendLock_);
    host->frame_.resize(length + 4);
    host->frame_[0] = 11;
    host->frame_[1] = static_cast<uint8_t>((length + 4) & 0xFF);
    host->frame_[2] = static_cast<uint8_t>((length + 4) >> 8);
    host->frame_[3] = 3;
    std::memcpy(host->frame_.data() + 4, data, length);
    return SendBuffer(host->handle_, host->frame_.data(), static_cast<int32_t>(length + 4)) > 0;
  }

 private:
  void receive() {
    std::vector<uint8_t> buffer(65536);
    while (!stop_) {
      const int32_t n =
          RecvBuffer(handle_, buffer.data(), static_cast<int32_t>(buffer.size()), 200);
      if (n <= 0) continue;
      // Routed bodies: 0xBD, the frame length, the channel, the message.
      size_t at = 0;
      while (at + 4 <= static_cast<size_t>(n)) {
        const size_t length = buffer[at + 1] | (buffer[at + 2] << 8);
        if (length < 4 || at + length > static_cast<size_t>(n)) break;
        FTReceiveData(buffer.data() + at + 4, static_cast<uint32_t>(length - 4));
        at += length;
      }
    }
  }

  ClientHandle handle_ = nullptr;
  bool connected_ = false;
  std::atomic<bool> stop_{false};
  std::thread receiver_;
  std::mutex sendLock_;
  std::vector<uint8_t> frame_;
};

std::string patterned(size_t size) {
  std::string s(size, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>((i % 7 == 0) ? (x >> 24) : 'a' + (x >> 28));
  }
  return s;
}

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FileTransferOverTheTransport, ListUploadDownloadAndRemoteOperations) {
  const fs::path base = fs::path(::testing::TempDir()) / ("zelft-" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "remote");
  fs::create_directories(base / "local");
  writeFile(base / "remote" / "hello.txt", "hello");

  AgentHost host;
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

    const std::string content = patterned(3 * 1024 * 1024 + 5);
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

}  // namespace
}  // namespace zel::testing
