// The control endpoint over its socket: the greeting with the hotkey event,
// requests and replies, the keys-available event, malformed packets, a
// second client while one captures, the release when the capturing process
// dies, the service started with a socket passed as the service manager
// passes it, and who may use the endpoint.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kbdfilter/control_client.h"
#include "kbdfilter/control_codes.h"
#include "kbdfilter/control_protocol.h"
#include "kbdfilter/control_server.h"
#include "kbdfilter/listen_socket.h"
#include "kbdfilter/packet_socket.h"
#include "kbdfilter/simulated_keyboard_class.h"

namespace zel::kbd {
namespace {

using namespace std::chrono_literals;

constexpr auto kLongWait = 30s;

// Whether `fd` becomes readable within `timeout`.
bool readable(int fd, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, int(timeout.count())) == 1 && (p.revents & POLLIN) != 0;
}

std::string socketPath() {
  const auto dir =
      std::filesystem::temp_directory_path() / ("zelkbd-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  return (dir / "control").string();
}

// A child process, ended (SIGTERM) and waited for when the test leaves it,
// also on a failed assertion.
struct Child {
  explicit Child(pid_t id) : pid(id) {}
  ~Child() { end(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Its exit status, or -1.
  int end() {
    if (pid <= 0) return -1;
    ::kill(pid, SIGTERM);
    int status = 0;
    const pid_t waited = ::waitpid(pid, &status, 0);
    pid = 0;
    return waited > 0 ? status : -1;
  }
  pid_t pid;
};

// zelkbd on simulated keyboards serving `listenFd` as the service manager
// passes a socket: as descriptor 3, LISTEN_PID naming the service,
// LISTEN_FDS counting. `extra` are further arguments.
pid_t startService(int listenFd, const std::vector<std::string>& extra) {
  const pid_t child = fork();
  if (child != 0) return child;
  // dup2 onto itself would keep the close-on-exec flag.
  if (listenFd != 3 && ::dup2(listenFd, 3) != 3) _exit(126);
  if (::fcntl(3, F_SETFD, 0) != 0) _exit(126);
  setenv("LISTEN_PID", std::to_string(getpid()).c_str(), 1);
  setenv("LISTEN_FDS", "1", 1);
  std::vector<std::string> args = {"zelkbd", "--simulated", "2", "--socket", "/nonexistent/unused"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(ZELKBD_PROGRAM, argv.data());
  _exit(127);
}

std::array<uint8_t, 8> captureOn(ControlClient& client, EventFd& keys) {
  const uint8_t handle[4] = {uint8_t(keys.fd()), 0, 0, 0};
  const ControlResult r = client.control(kCaptureOn, handle, 8, keys.fd());
  EXPECT_EQ(r.status, kStatusSuccess);
  std::array<uint8_t, 8> id{};
  if (r.output.size() == id.size()) std::copy(r.output.begin(), r.output.end(), id.begin());
  return id;
}

class ControlEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = socketPath();
    listenFd = listenAt(path, std::nullopt);
    ASSERT_GE(listenFd, 0);
  }
  void startServer() {
    server = std::make_unique<ControlServer>(keyboards, listenFd, std::nullopt);
    loop = std::thread([this] { server->run(); });
  }
  void TearDown() override {
    if (server) {
      server->stop();
      loop.join();
      server.reset();
    }
    ::close(listenFd);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
  }

  std::string path;
  int listenFd = -1;
  SimulatedKeyboardClass keyboards;
  std::unique_ptr<ControlServer> server;
  std::thread loop;
};

TEST_F(ControlEndpointTest, AClientCapturesReadsAndIsToldOfTheHotkey) {
  startServer();
  std::unique_ptr<ControlClient> client = ControlClient::connect(path);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->keyboards(), 1u);
  EXPECT_FALSE(readable(client->hotkeyEvent(), 0ms));

  KeyboardRecord one;
  one.makeCode = 0x02;
  const auto chord = encodeRecord(one);
  ASSERT_EQ(client->control(kSetHotkey, chord, 0).status, kStatusSuccess);
  EventFd keys;
  const std::array<uint8_t, 8> id = captureOn(*client, keys);
  ASSERT_TRUE(keyboards.intercepting());

  keyboards.key(0x0F);
  ASSERT_TRUE(readable(keys.fd(), kLongWait)) << "the keys-available event is set";
  EXPECT_EQ(decodeRecords(client->read(1200).output).size(), 1u);
  EXPECT_TRUE(client->read(10).output.empty());

  keyboards.key(0x02);
  ASSERT_TRUE(readable(client->hotkeyEvent(), kLongWait)) << "the hotkey event is set";
  const uint8_t zero[4] = {};
  EXPECT_EQ(client->control(kHotkeyState, zero, 4).output, (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_FALSE(readable(client->hotkeyEvent(), 0ms)) << "and cleared by the state request";

  EXPECT_EQ(client->control(kCaptureOff, id, 0).status, kStatusSuccess);
  EXPECT_FALSE(keyboards.intercepting());
}

TEST_F(ControlEndpointTest, MalformedPacketsAreRefusedAndTheConnectionGoesOn) {
  startServer();
  std::unique_ptr<ControlClient> client = ControlClient::connect(path);
  ASSERT_NE(client, nullptr);
  const int fd = client->socket();
  // Raw packets: too short, an unknown operation, a read with input, an
  // absurd output length, and one longer than a packet.
  const std::vector<std::vector<uint8_t>> packets = {
      {1, 0, 0},
      {9, 0, 0, 0, 0x04, 0x20, 0x22, 0, 8, 0, 0, 0},
      {2, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 1},
      {2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
      std::vector<uint8_t>(kMaxPacket + 100, 1),
  };
  for (const std::vector<uint8_t>& p : packets) {
    ASSERT_TRUE(sendPacket(fd, p));
    std::optional<Packet> reply = receivePacket(fd, kMaxPacket, true);
    ASSERT_TRUE(reply);
    EXPECT_EQ(decodeReply(reply->bytes)->status, kStatusInvalidParameter) << p.size();
  }
  // Capture on with a descriptor that is not an eventfd is refused.
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  const uint8_t handle[4] = {};
  EXPECT_EQ(client->control(kCaptureOn, handle, 8, pipeFds[1]).status, kStatusInvalidParameter);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  EXPECT_FALSE(keyboards.intercepting());
  EventFd keys;
  captureOn(*client, keys);
  EXPECT_TRUE(keyboards.intercepting());
}

TEST_F(ControlEndpointTest, ASecondClientCannotTouchAnotherOnesCapture) {
  startServer();
  std::unique_ptr<ControlClient> viewer = ControlClient::connect(path);
  std::unique_ptr<ControlClient> other = ControlClient::connect(path);
  ASSERT_NE(viewer, nullptr);
  ASSERT_NE(other, nullptr);
  EventFd keys;
  const std::array<uint8_t, 8> id = captureOn(*viewer, keys);
  keyboards.key(0x1E);
  EXPECT_EQ(other->control(kCaptureOff, id, 0).status, kStatusInvalidParameter);
  EXPECT_EQ(other->read(1200).status, kStatusInvalidParameter);
  EXPECT_TRUE(keyboards.intercepting());
  EXPECT_EQ(decodeRecords(viewer->read(1200).output).size(), 1u) << "the key is still there";

  // The owner's connection ends: its capture ends with it.
  viewer.reset();
  EXPECT_TRUE(keyboards.waitIntercepting(false, kLongWait));
  EventFd otherKeys;
  captureOn(*other, otherKeys);
  EXPECT_TRUE(keyboards.intercepting());
}

TEST_F(ControlEndpointTest, AViewerThatDiesWhileCapturingReleasesTheKeyboards) {
  // The viewer's process is made before the service's thread, so that the
  // child of the fork has no thread of ours.
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    std::unique_ptr<ControlClient> client = ControlClient::connect(path);
    EventFd keys;
    const uint8_t handle[4] = {};
    const bool captured =
        client && client->control(kCaptureOn, handle, 8, keys.fd()).status == kStatusSuccess;
    const char answer = captured ? 'y' : 'n';
    [[maybe_unused]] const ssize_t n = ::write(ready[1], &answer, 1);
    for (;;)
      ::pause();
  }
  ::close(ready[1]);
  startServer();
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(answer, 'y');
  ASSERT_TRUE(keyboards.intercepting());

  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(keyboards.waitIntercepting(false, kLongWait)) << "released when its client died";
  keyboards.key(0x0F);
  EXPECT_EQ(keyboards.console().size(), 1u) << "the console has its keyboard back";
}

TEST_F(ControlEndpointTest, TheServiceServesASocketPassedByTheServiceManager) {
  Child service(startService(listenFd, {}));
  ASSERT_GT(service.pid, 0);
  std::unique_ptr<ControlClient> client = ControlClient::connect(path);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->keyboards(), 2u);
  EventFd keys;
  const std::array<uint8_t, 8> id = captureOn(*client, keys);
  EXPECT_EQ(client->read(1200).status, kStatusSuccess);
  EXPECT_EQ(client->control(kCaptureOff, id, 0).status, kStatusSuccess);

  const int status = service.end();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(std::filesystem::exists(path)) << "the manager's socket file stays";
}

// Who may use the endpoint: the socket file is its owner's and its group's
// only, and the service itself serves only root, its own user and the
// group's members (peer credentials), even when the file is opened to all.
TEST(ControlEndpointAccess, OnlyTheGroupsMembersAreServed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  const group* allowed = getgrnam("nogroup");
  ASSERT_NE(allowed, nullptr);
  const gid_t group = allowed->gr_gid;
  const auto dir =
      std::filesystem::temp_directory_path() / ("zelkbd-access-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all |
                                        std::filesystem::perms::group_exec |
                                        std::filesystem::perms::others_exec);
  const std::string path = (dir / "control").string();
  const int listenFd = listenAt(path, group);
  ASSERT_GE(listenFd, 0);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_gid, group);
  Child service(startService(listenFd, {"--group", "nogroup"}));
  ::close(listenFd);
  ASSERT_GT(service.pid, 0);

  struct Case {
    const char* what;
    uid_t uid;
    gid_t gid;
    mode_t socketMode;
    bool served;
  };
  constexpr uid_t kStranger = 4242;
  const Case cases[] = {
      {"a member of the group", kStranger, group, 0660, true},
      {"another user", kStranger, kStranger, 0660, false},
      {"another user, the socket file opened to all", kStranger, kStranger, 0666, false},
      {"root", 0, 0, 0660, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(::chmod(path.c_str(), c.socketMode), 0);
    // The test has no thread of its own here: the child may connect.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(c.gid) != 0 || ::setuid(c.uid) != 0) _exit(3);
      const std::unique_ptr<ControlClient> client = ControlClient::connect(path);
      _exit(client && client->keyboards() == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), c.served ? 0 : 1) << c.what;
  }
  service.end();
  std::filesystem::remove_all(dir);
}

TEST_F(ControlEndpointTest, TheNumberOfClientsIsBounded) {
  startServer();
  std::vector<std::unique_ptr<ControlClient>> clients;
  for (size_t i = 0; i < ControlServer::kMaxClients; ++i) {
    clients.push_back(ControlClient::connect(path));
    ASSERT_NE(clients.back(), nullptr) << i;
  }
  EXPECT_EQ(ControlClient::connect(path), nullptr) << "one too many";
  clients.pop_back();
  // The end of the one that went is seen no later than the next connection
  // (the service handles its clients' ends before new connections).
  std::unique_ptr<ControlClient> again = ControlClient::connect(path);
  EXPECT_NE(again, nullptr);
}

TEST_F(ControlEndpointTest, NobodyServingMeansNoClient) {
  ::close(listenFd);
  listenFd = -1;
  std::filesystem::remove(path);
  EXPECT_EQ(ControlClient::connect(path), nullptr);
  EXPECT_EQ(ControlClient::connect(""), nullptr);
}

}  // namespace
}  // namespace zel::kbd
