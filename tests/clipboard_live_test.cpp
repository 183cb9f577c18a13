// The clipboards in step end to end: the remote view control as the viewer
// hosts it (it loads libzelboard.so, which starts zelboard-host on an Xvfb
// display), the real proxy, and the reference agent's clipboard. Each way
// the other side is checked: locally with xclip, a real X client, and on
// the agent with its own clipboard service.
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

#include "clipboard/sync/shared_area.h"
#include "platform/components/component_factory.h"
#include "refagent/clip/clip_agent_service.h"
#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/scene_service.h"
#include "remoteview/control/iremotecontrol.h"
#include "tests/connect_test_support.h"
#include "tests/support/remote_control_registry_test.h"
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

// A local program that copies: xclip owning the clipboard until it ends.
class LocalCopy {
 public:
  LocalCopy(const std::string& mimeType, const std::filesystem::path& file) {
    std::vector<std::string> args{"xclip", "-quiet", "-selection", "clipboard",
                                  "-t",    mimeType, "-i",         file.string()};
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "xclip", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~LocalCopy() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

std::string targets() {
  return run({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"});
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

using ClipboardLiveTest = zel::testing::RemoteControlRegistryTest;

TEST_F(ClipboardLiveTest, TextPicturesAndFilesGoBothWaysAndOnlyWhenPasted) {
  testing::VirtualDisplay display;
  if (display.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  if (std::system("command -v xclip >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "xclip is not installed";
  }
  // The host (and xclip) use the display; this process stays offscreen.
  ::setenv("DISPLAY", display.display().c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (scratch_ / "cache").c_str(), 1);
  // The X keyboard library copies names that are not zero-terminated with
  // strndup, which strict string checks take for an overflow.
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  ::setenv("ASAN_OPTIONS", (asan + ":strict_string_checks=0:detect_leaks=0").c_str(), 1);

  refagent::AgentProfile profile;
  profile.machineName = "CLIP-DESKTOP";
  profile.securityType = 0;
  profile.version = 0x0830;  // keeps clipboards in step
  zel::testing::AgentHost host(profile);
  refagent::scene::SceneOptions options;
  options.width = 320;
  options.height = 240;
  options.durationMs = 300;
  refagent::scene::SceneService scene(refagent::scene::buildDesktopScene(options), 1.0);
  scene.attach(host.agent().view());
  const std::filesystem::path agentFolder = scratch_ / "agent";
  std::filesystem::create_directories(agentFolder);
  refagent::clip::ClipAgentService agent(agentFolder);
  agent.attach(host.agent().view());

  // The remote view control as the viewer hosts it, created by its ProgID
  // from its registered library; it loads libzelboard.so by name.
  auto view = components::create<remoteview::IRemoteControl>(remoteview::kProgId);
  ASSERT_TRUE(view);
  view->widget()->resize(640, 480);
  view->widget()->show();
  view->SetClientAddress(host.text().c_str());
  view->SetSetting(remoteview::setting::kSyncClipboards, 1);
  std::atomic<bool> startReturned = false;
  std::thread starter([&] {
    view->StartSession();
    startReturned = true;
  });
  const bool startDone = QTest::qWaitFor([&] { return startReturned.load(); }, 60000);
  starter.join();
  ASSERT_TRUE(startDone);
  // A failed step leaves early: the session still stops like the operator's.
  struct StopAtEnd {
    components::ComponentPtr<remoteview::IRemoteControl>& view;
    ~StopAtEnd() {
      if (view) view->StopSession();
    }
  } stopAtEnd{view};
  // The control's thread (this one) keeps running while the agent is
  // watched: the control starts the synchroniser from its own messages.
  auto agentSees = [&](const auto& condition) {
    return QTest::qWaitFor([&] { return agent.waitFor(condition, 0ms); }, kWaitMs);
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return scene.waitFinished(0ms); }, kWaitMs))
      << "the agent plays its desktop once the view's session runs";
  ASSERT_TRUE(agentSees([](const auto& c, const auto&) { return c.enables >= 1; }))
      << "the view turns clipboard synchronisation on";
  auto area = clipboard::SharedArea::open();
  ASSERT_TRUE(area);
  auto hostAlive = [&] {
    auto lock = area->lock();
    return lock && area->registeredCount() == 1 && area->hostAlive();
  };
  ASSERT_TRUE(QTest::qWaitFor(hostAlive, kWaitMs)) << "the synchroniser starts the host";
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
  const auto stagingRoot = staged[0].parent_path().parent_path();
  ::kill(pid_t(killed), SIGKILL);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto lock = area->lock();
        return area->hostAlive() && area->hostProcess() != killed;
      },
      kWaitMs))
      << "a new host within a few seconds";
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::is_empty(stagingRoot); }, kWaitMs))
      << "the killed host's staged files are gone";
  ASSERT_TRUE(agent.copyText("once more"));
  ASSERT_TRUE(QTest::qWaitFor(
      [] {
        return run({"xclip", "-o", "-selection", "clipboard"}) == "once more";
      },
      kWaitMs));

  // The last synchroniser stopping ends the host.
  uint32_t lastHost = 0;
  {
    auto lock = area->lock();
    lastHost = area->hostProcess();
  }
  view->StopSession();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(lastHost), 0) != 0; }, kWaitMs))
      << "the host ends with the last synchroniser";
  agent.stop();
  scene.stop();
}

}  // namespace
}  // namespace zel
