// The clipboards in step end to end: the remote view control as the viewer
// hosts it (it loads libzelboard.so, which starts zelboard-host on an Xvfb
// display), the real proxy, and the reference agent's clipboard. Each way
// the other side is checked: locally with xclip, a real X client, and on
// the agent with its own clipboard service. Also: the host killed in the
// middle of a large transfer either way, and the X11 PRIMARY selection kept
// in step only when the operator turned that on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "clipboard/sync/clip_settings.h"
#include "clipboard/sync/shared_area.h"
#include "platform/components/component_factory.h"
#include "platform/kernel/object_names.h"
#include "platform/registry/registry.h"
#include "refagent/clip/clip_agent_service.h"
#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/scene_service.h"
#include "remoteview/control/iremotecontrol.h"
#include "remoteview/control/viewer_registry.h"
#include "tests/connect_test_support.h"
#include "tests/support/remote_control_registry_test.h"
#include "tests/support/test_files.h"
#include "tests/support/virtual_display.h"
#include "viewer/tests/viewer_test_support.h"

namespace zel {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
constexpr int kWaitMs = 30000;

// Runs an X client to its end (at most a minute) and returns what it wrote.
std::string run(std::vector<std::string> args) {
  args.insert(args.begin(), {"timeout", "60"});
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char piece[65536];
  ssize_t n = 0;
  while (spawned == 0 && (n = ::read(out[0], piece, sizeof piece)) > 0)
    text.append(piece, size_t(n));
  ::close(out[0]);
  int status = 0;
  if (spawned == 0) ::waitpid(pid, &status, 0);
  return text;
}

// A program running beside the test, its output into `outFile`; ended
// (SIGTERM) with the object when it still runs.
class Program {
 public:
  explicit Program(std::vector<std::string> args,
                   const std::filesystem::path& outFile = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (running()) ::kill(pid_, SIGTERM);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool running() {
    if (pid_ <= 0 || ended_) return false;
    ended_ = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
    if (ended_) pid_ = -1;
    return !ended_;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

// A local program that copies: xclip owning `selection` until it ends.
class LocalCopy : public Program {
 public:
  LocalCopy(const std::string& mimeType, const std::filesystem::path& file,
            const std::string& selection = "clipboard")
      : Program({"xclip", "-quiet", "-selection", selection, "-t", mimeType, "-i", file.string()}) {
  }
};

std::string targets() {
  return run({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"});
}

std::string pasted(const std::string& selection = "clipboard") {
  return run({"xclip", "-o", "-selection", selection});
}

// Descriptors this process holds open.
size_t openDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

// Bytes of the files below `folder`.
uintmax_t bytesBelow(const std::filesystem::path& folder) {
  uintmax_t n = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (entry.is_regular_file(ec)) n += entry.file_size(ec);
  }
  return n;
}

// A 24-bit bitmap of `w` x `h` with a pattern, as the agent keeps pictures.
Bytes agentPicture(int w, int h) {
  const int stride = (w * 3 + 3) & ~3;
  Bytes dib(40 + size_t(stride * h), 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      dib[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, uint32_t(w));
  put32(8, uint32_t(h));
  dib[12] = 1;
  dib[14] = 24;
  put32(20, uint32_t(stride * h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = dib.data() + 40 + size_t(y * stride + x * 3);  // bottom row first
      p[0] = uint8_t(x * 8);                                      // blue
      p[1] = uint8_t(y * 8);                                      // green
      p[2] = uint8_t((x + y) % 2 ? 255 : 0);                      // red
    }
  }
  return dib;
}

// The agent's picture as pixels, read the way a Windows program reads it.
QImage pictureOf(const Bytes& dib) {
  QByteArray file("BM", 2);
  const uint32_t total = uint32_t(dib.size() + 14), offset = 54;
  file.append(reinterpret_cast<const char*>(&total), 4);
  file.append(4, '\0');
  file.append(reinterpret_cast<const char*>(&offset), 4);
  file.append(reinterpret_cast<const char*>(dib.data()), qsizetype(dib.size()));
  return QImage::fromData(file, "BMP").convertToFormat(QImage::Format_RGB32);
}

// A session of the remote view control with the reference agent's
// clipboard, as the viewer runs it: the control created by its ProgID from
// its registered library loads libzelboard.so by name, which starts
// zelboard-host on an Xvfb display.
class ClipboardLiveTest : public zel::testing::RemoteControlRegistryTest {
 protected:
  void TearDown() override {
    stopSession();
    RemoteControlRegistryTest::TearDown();
  }

  // Starts the session and waits for the host; skips the test without Xvfb
  // or xclip.
  void startSession() {
    display_ = std::make_unique<testing::VirtualDisplay>();
    if (display_->display().empty()) GTEST_SKIP() << "Xvfb is not available";
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "xclip is not installed";
    }
    // The host (and xclip) use the display; this process stays offscreen.
    ::setenv("DISPLAY", display_->display().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (scratch_ / "cache").c_str(), 1);
    // The X keyboard library copies names that are not zero-terminated with
    // strndup, which strict string checks take for an overflow.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    ::setenv("ASAN_OPTIONS", (asan + ":strict_string_checks=0:detect_leaks=0").c_str(), 1);

    refagent::AgentProfile profile;
    profile.machineName = "CLIP-DESKTOP";
    profile.securityType = 0;
    profile.version = 0x0830;  // keeps clipboards in step
    host_ = std::make_unique<zel::testing::AgentHost>(profile);
    refagent::scene::SceneOptions options;
    options.width = 320;
    options.height = 240;
    options.durationMs = 300;
    scene_ = std::make_unique<refagent::scene::SceneService>(
        refagent::scene::buildDesktopScene(options), 1.0);
    scene_->attach(host_->agent().view());
    agentFolder_ = scratch_ / "agent";
    std::filesystem::create_directories(agentFolder_);
    agent_ = std::make_unique<refagent::clip::ClipAgentService>(agentFolder_);
    agent_->attach(host_->agent().view());

    view_ = components::create<remoteview::IRemoteControl>(remoteview::kProgId);
    ASSERT_TRUE(view_);
    view_->widget()->resize(640, 480);
    view_->widget()->show();
    view_->SetClientAddress(host_->text().c_str());
    view_->SetSetting(remoteview::setting::kSyncClipboards, 1);
    std::atomic<bool> startReturned = false;
    std::thread starter([&] {
      view_->StartSession();
      startReturned = true;
    });
    const bool startDone = QTest::qWaitFor([&] { return startReturned.load(); }, 60000);
    starter.join();
    ASSERT_TRUE(startDone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene_->waitFinished(0ms); }, kWaitMs))
        << "the agent plays its desktop once the view's session runs";
    ASSERT_TRUE(agentSees([](const auto& c, const auto&) { return c.enables >= 1; }))
        << "the view turns clipboard synchronisation on";
    area_ = clipboard::SharedArea::open();
    ASSERT_TRUE(area_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return registered() == 1 && hostProcess() != 0; }, kWaitMs))
        << "the synchroniser starts the host";
  }

  // Stops the session like the operator (also after a failed step) and
  // waits for the host to end with the last synchroniser.
  void stopSession() {
    if (view_) {
      const uint32_t lastHost = area_ ? hostProcess() : 0;
      view_->StopSession();
      if (lastHost != 0) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(lastHost), 0) != 0; }, kWaitMs))
            << "the host ends with the last synchroniser";
      }
      view_.reset();
    }
    if (agent_) agent_->stop();
    if (scene_) scene_->stop();
    area_.reset();
    agent_.reset();
    scene_.reset();
    host_.reset();
    display_.reset();
  }

  // The control's thread (this one) keeps running while the agent is
  // watched: the control starts the synchroniser from its own messages.
  template <class Condition>
  bool agentSees(const Condition& condition) {
    return QTest::qWaitFor([&] { return agent_->waitFor(condition, 0ms); }, kWaitMs);
  }

  // The live host's process id; 0 when none is alive.
  uint32_t hostProcess() {
    auto lock = area_->lock();
    return lock && area_->hostAlive() ? area_->hostProcess() : 0;
  }
  int32_t registered() {
    auto lock = area_->lock();
    return lock ? area_->registeredCount() : -1;
  }
  std::filesystem::path stagingRoot() const {
    return scratch_ / "cache/zel" /
           ("clipboard-" +
            std::filesystem::path(kernel::detail::namespace_dir_path()).filename().string());
  }

  std::unique_ptr<testing::VirtualDisplay> display_;
  std::unique_ptr<zel::testing::AgentHost> host_;
  std::unique_ptr<refagent::scene::SceneService> scene_;
  std::filesystem::path agentFolder_;
  std::unique_ptr<refagent::clip::ClipAgentService> agent_;
  components::ComponentPtr<remoteview::IRemoteControl> view_;
  std::unique_ptr<clipboard::SharedArea> area_;
};

TEST_F(ClipboardLiveTest, TextPicturesAndFilesGoBothWaysAndOnlyWhenPasted) {
  startSession();
  if (HasFatalFailure() || IsSkipped()) return;
  refagent::clip::ClipAgentService& agent = *agent_;
  const std::filesystem::path& agentFolder = agentFolder_;
  auto& area = area_;
  // The empty clipboard found at the start is not announced.
  const size_t announcedAtStart = agent.announcements().size();

  // ---- text from the agent, fetched only when pasted ----
  ASSERT_TRUE(
      agent.copyText("Gr\xFC\xDF"
                     "e aus der Ferne\r\nZeile 2"));
  ASSERT_TRUE(
      QTest::qWaitFor([] { return targets().find("text/plain") != std::string::npos; }, kWaitMs));
  EXPECT_TRUE(agent.renderedFormats().empty()) << "nothing is fetched before a paste";
  EXPECT_EQ(run({"xclip", "-o", "-selection", "clipboard"}), "Grüße aus der Ferne\nZeile 2");
  EXPECT_EQ(agent.renderedFormats(), std::vector<uint32_t>{1});
  EXPECT_EQ(run({"xclip", "-o", "-selection", "clipboard", "-t", "text/plain"}),
            "Grüße aus der Ferne\nZeile 2");
  EXPECT_EQ(agent.renderedFormats().size(), 1u) << "one offer is fetched once";

  // ---- a picture from the agent ----
  const Bytes dib = agentPicture(40, 30);
  ASSERT_TRUE(agent.copyPicture(dib));
  ASSERT_TRUE(
      QTest::qWaitFor([] { return targets().find("image/png") != std::string::npos; }, kWaitMs));
  const std::string png = run({"xclip", "-o", "-selection", "clipboard", "-t", "image/png"});
  const QImage pasted = QImage::fromData(QByteArray(png.data(), qsizetype(png.size())), "PNG")
                            .convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(pasted, pictureOf(dib));

  // ---- two files from the agent ----
  writeFile(agentFolder / "notes.txt", "two lines\nof notes\n");
  std::string binary(100000, '\0');
  for (size_t i = 0; i < binary.size(); ++i)
    binary[i] = char(i * 7);
  writeFile(agentFolder / "data.bin", binary);
  ASSERT_TRUE(agent.copyFiles({"notes.txt", "data.bin"}));
  ASSERT_TRUE(QTest::qWaitFor([] { return targets().find("text/uri-list") != std::string::npos; },
                              kWaitMs));
  const std::string uris = run({"xclip", "-o", "-selection", "clipboard", "-t", "text/uri-list"});
  std::vector<std::filesystem::path> staged;
  for (const QString& line : QString::fromStdString(uris).split("\r\n", Qt::SkipEmptyParts))
    staged.emplace_back(QUrl(line).toLocalFile().toStdString());
  ASSERT_EQ(staged.size(), 2u) << uris;
  EXPECT_EQ(staged[0].filename(), "notes.txt");
  EXPECT_EQ(readFile(staged[0]), "two lines\nof notes\n");
  EXPECT_EQ(staged[1].filename(), "data.bin");
  EXPECT_EQ(readFile(staged[1]), binary);
  EXPECT_TRUE(staged[0].string().starts_with((scratch_ / "cache").string()))
      << "staged in the user's private folder";
  const std::string gnome =
      run({"xclip", "-o", "-selection", "clipboard", "-t", "x-special/gnome-copied-files"});
  EXPECT_TRUE(gnome.starts_with("copy\nfile://")) << gnome;

  // Nothing the agent offered came back to it.
  EXPECT_EQ(agent.announcements().size(), announcedAtStart) << "no echo to the agent";

  // ---- text copied locally ----
  writeFile(scratch_ / "local.txt", "Hello from the console\nsecond line");
  {
    LocalCopy copy("UTF8_STRING", scratch_ / "local.txt");
    ASSERT_TRUE(agentSees([&](const auto&, const auto& a) {
      return a.size() > announcedAtStart && a.back() == std::vector<uint16_t>{1};
    }));
    const auto text = agent.paste(1, 30s);
    ASSERT_TRUE(text);
    const std::string expected("Hello from the console\r\nsecond line\0", 36);
    EXPECT_EQ(std::string(text->begin(), text->end()), expected);
  }

  // ---- a picture copied locally ----
  QImage local(24, 16, QImage::Format_RGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x)
      local.setPixel(x, y, qRgb(x * 10, y * 15, (x ^ y) * 8));
  ASSERT_TRUE(local.save(QString::fromStdString((scratch_ / "local.png").string()), "PNG"));
  {
    LocalCopy copy("image/png", scratch_ / "local.png");
    ASSERT_TRUE(agentSees([](const auto&, const auto& a) {
      return !a.empty() && std::find(a.back().begin(), a.back().end(), 8) != a.back().end();
    }));
    const auto picture = agent.paste(8, 30s);
    ASSERT_TRUE(picture);
    EXPECT_EQ(pictureOf(*picture), local);
  }

  // ---- two files copied locally, and what the agent may not read ----
  const auto localFolder = scratch_ / "local files";
  std::filesystem::create_directories(localFolder);
  writeFile(localFolder / "first.txt", "first file");
  writeFile(localFolder / "second.dat", binary);
  writeFile(scratch_ / "secret.txt", "not offered");
  writeFile(scratch_ / "uris",
            QUrl::fromLocalFile(QString::fromStdString((localFolder / "first.txt").string()))
                    .toString()
                    .toStdString() +
                "\r\n" +
                QUrl::fromLocalFile(QString::fromStdString((localFolder / "second.dat").string()))
                    .toString()
                    .toStdString() +
                "\r\n");
  {
    LocalCopy copy("text/uri-list", scratch_ / "uris");
    ASSERT_TRUE(agentSees([](const auto&, const auto& a) {
      return !a.empty() && std::find(a.back().begin(), a.back().end(), 15) != a.back().end();
    }));
    const auto written = agent.pasteFiles(30s);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, (std::vector<std::string>{"first.txt", "second.dat"}));
    EXPECT_EQ(readFile(agent.receivedFolder() / "first.txt"), "first file");
    EXPECT_EQ(readFile(agent.receivedFolder() / "second.dat"), binary);

    // A hostile agent asks for files that were not offered.
    for (const std::string& path :
         {(scratch_ / "secret.txt").string(), (localFolder / "first.txt/../../secret.txt").string(),
          std::string("/etc/passwd")}) {
      const auto answer = agent.requestFile(path, 30s);
      ASSERT_TRUE(answer) << path;
      EXPECT_EQ(answer->first, 0xFFFFu) << path;
      EXPECT_EQ(answer->second, 0u) << path;
    }
    const auto offered = agent.requestFile((localFolder / "first.txt").string(), 30s);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->first, 0xFFFFFFFFu);
    EXPECT_EQ(offered->second, 10u);
  }

  // ---- data for a tag the console never gave out changes nothing ----
  ASSERT_TRUE(agent.copyText("after the hostile data"));
  {
    Bytes header = refagent::clip::dataHeaderMessage(1, 5, 0x4242);
    Bytes chunk = refagent::clip::chunkMessage(0x4242, Bytes{'e', 'v', 'i', 'l', 0});
    ASSERT_TRUE(agent.sendRaw(header));
    ASSERT_TRUE(agent.sendRaw(chunk));
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [] {
        return run({"xclip", "-o", "-selection", "clipboard"}) == "after the hostile data";
      },
      kWaitMs));

  // ---- the host killed: the next tick starts another, which cleans up ----
  uint32_t killed = 0;
  {
    auto lock = area->lock();
    killed = area->hostProcess();
  }
  ASSERT_NE(killed, 0u);
  const auto stagingFolder = staged[0].parent_path().parent_path();
  ::kill(pid_t(killed), SIGKILL);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto lock = area->lock();
        return area->hostAlive() && area->hostProcess() != killed;
      },
      kWaitMs))
      << "a new host within a few seconds";
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::is_empty(stagingFolder); }, kWaitMs))
      << "the killed host's staged files are gone";
  ASSERT_TRUE(agent.copyText("once more"));
  ASSERT_TRUE(QTest::qWaitFor(
      [] {
        return run({"xclip", "-o", "-selection", "clipboard"}) == "once more";
      },
      kWaitMs));

  // The last synchroniser stopping ends the host (TearDown).
}

// The host killed in the middle of a large transfer, either way. From the
// agent: the local paste ends without data, the synchroniser gives the
// transfer up (its socket is closed: the control's process holds no more
// descriptors than before), the half-written staged file is removed, and
// the next host serves the next copy. To the agent: the agent's paste ends
// short at once (no time-out), and the next host serves the next copy.
TEST_F(ClipboardLiveTest, HostKilledInTheMiddleOfALargeTransferEitherWay) {
  startSession();
  if (HasFatalFailure() || IsSkipped()) return;
  refagent::clip::ClipAgentService& agent = *agent_;
  const size_t size = 40u << 20;  // far more than the sockets on the way hold

  // ---- a file from the agent, which stops after 8 MB ----
  writeFile(agentFolder_ / "large.bin", testing::patterned(size));
  ASSERT_TRUE(agent.copyFiles({"large.bin"}));
  ASSERT_TRUE(QTest::qWaitFor([] { return targets().find("text/uri-list") != std::string::npos; },
                              kWaitMs));
  const size_t descriptors = openDescriptors();
  const uint32_t first = hostProcess();
  agent.holdSendingAfter(8u << 20);
  {
    // X tells a program waiting for a selection nothing when its owner
    // dies; programs give up by a time-out of their own (xclip has none).
    Program paste({"timeout", "5", "xclip", "-o", "-selection", "clipboard", "-t", "text/uri-list"},
                  scratch_ / "pasted uris");
    ASSERT_TRUE(agentSees([](const auto& c, const auto&) { return c.holds == 1; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bytesBelow(stagingRoot()) > 0; }, kWaitMs))
        << "the host writes the staged file";
    ::kill(pid_t(first), SIGKILL);
    agent.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !paste.running(); }, kWaitMs)) << "the paste ends";
  }
  EXPECT_EQ(readFile(scratch_ / "pasted uris"), "") << "no file is pasted";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const uint32_t now = hostProcess();
        return now != 0 && now != first;
      },
      kWaitMs))
      << "a new host within a few seconds";
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::is_empty(stagingRoot()); }, kWaitMs))
      << "the half-written file is gone";
  EXPECT_EQ(registered(), 1) << "the synchroniser keeps its one slot";
  writeFile(agentFolder_ / "small.txt", "after the killed host");
  ASSERT_TRUE(agent.copyFiles({"small.txt"}));
  std::string uri;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        uri = run({"xclip", "-o", "-selection", "clipboard", "-t", "text/uri-list"});
        return uri.find("small.txt") != std::string::npos;
      },
      kWaitMs));
  EXPECT_EQ(readFile(QUrl(QString::fromStdString(uri).trimmed()).toLocalFile().toStdString()),
            "after the killed host");
  // The agent's chunks after the kill came before this copy: the transfer
  // they belonged to is given up by now, not left to time out.
  EXPECT_TRUE(QTest::qWaitFor([&] { return openDescriptors() <= descriptors; }, 2000))
      << "the synchroniser keeps no transfer of the killed host";

  // ---- local text to the agent, which reads nothing after the header ----
  std::string text(size, '\n');
  for (size_t i = 0; i < size; ++i) {
    if (i % 64 != 63) text[i] = char('a' + i % 26);
  }
  writeFile(scratch_ / "large.txt", text);
  const uint32_t second = hostProcess();
  // Waits for the agent to hear of one more local copy.
  auto announced = [&](size_t before) {
    return agentSees([&](const auto&, const auto& a) { return a.size() > before; });
  };
  {
    const size_t before = agent.announcements().size();
    LocalCopy copy("UTF8_STRING", scratch_ / "large.txt");
    ASSERT_TRUE(announced(before));
    agent.holdReceiving();
    std::optional<Bytes> pasted;
    std::thread paste([&] { pasted = agent.paste(1, 120s); });
    const bool held = agentSees([](const auto& c, const auto&) { return c.holds == 2; });
    ::kill(pid_t(second), SIGKILL);
    agent.release();
    paste.join();
    ASSERT_TRUE(held) << "the agent has the header of the text";
    EXPECT_FALSE(pasted) << "the agent's paste fails";
    EXPECT_EQ(agent.counters().shortTransfers, 1u) << "ended short by the console, not timed out";
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const uint32_t now = hostProcess();
        return now != 0 && now != second;
      },
      kWaitMs))
      << "a new host within a few seconds";
  EXPECT_EQ(registered(), 1);
  // It offers the agent's last copy again (after that, a local copy is the
  // newer one).
  ASSERT_TRUE(QTest::qWaitFor([] { return targets().find("text/uri-list") != std::string::npos; },
                              kWaitMs));
  writeFile(scratch_ / "small.txt", "copied after the killed host");
  {
    const size_t before = agent.announcements().size();
    LocalCopy copy("UTF8_STRING", scratch_ / "small.txt");
    ASSERT_TRUE(announced(before));
    const auto small = agent.paste(1, 30s);
    ASSERT_TRUE(small);
    EXPECT_EQ(std::string(small->begin(), small->end()),
              std::string("copied after the killed host\0", 29));
  }
}

// PRIMARY is kept in step only when "Clipboard Primary Selection" is on:
// then a local selection reaches the agent and the agent's text is offered
// as PRIMARY too; when off, a local selection is not announced and PRIMARY
// keeps what was selected locally.
TEST_F(ClipboardLiveTest, PrimarySelectionOnlyWhenTurnedOn) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "turned on" : "turned off");
    ASSERT_EQ(registry::writeNumber(registry::Hive::kLocalMachine, remoteview::kViewerKey,
                                    clipboard::kPrimarySelectionValue, on ? 1 : 0),
              registry::Status::kOk);
    startSession();
    if (HasFatalFailure() || IsSkipped()) return;
    refagent::clip::ClipAgentService& agent = *agent_;
    writeFile(scratch_ / "selected.txt", "selected locally");
    writeFile(scratch_ / "copied.txt", "copied locally");
    LocalCopy selection("UTF8_STRING", scratch_ / "selected.txt", "primary");
    ASSERT_TRUE(QTest::qWaitFor([] { return pasted("primary") == "selected locally"; }, kWaitMs));
    if (on) {
      ASSERT_TRUE(agentSees([](const auto&, const auto& a) {
        return !a.empty() && a.back() == std::vector<uint16_t>{1};
      }));
      const auto text = agent.paste(1, 30s);
      ASSERT_TRUE(text);
      EXPECT_EQ(std::string(text->begin(), text->end()), std::string("selected locally\0", 17));
    } else {
      // The host reports changes in order: when the copy to CLIPBOARD is
      // announced, the selection before it would have been too.
      const size_t before = agent.announcements().size();
      LocalCopy copy("UTF8_STRING", scratch_ / "copied.txt");
      ASSERT_TRUE(agentSees([&](const auto&, const auto& a) { return a.size() > before; }));
      EXPECT_EQ(agent.announcements().size(), before + 1) << "the selection is not announced";
      const auto text = agent.paste(1, 30s);
      ASSERT_TRUE(text);
      EXPECT_EQ(std::string(text->begin(), text->end()), std::string("copied locally\0", 15));
    }
    ASSERT_TRUE(agent.copyText("from the agent"));
    ASSERT_TRUE(QTest::qWaitFor([] { return pasted() == "from the agent"; }, kWaitMs));
    // Both selections are offered in one step.
    EXPECT_EQ(pasted("primary"), on ? "from the agent" : "selected locally");
    stopSession();
  }
}

}  // namespace
}  // namespace zel
