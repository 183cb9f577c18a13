// zelview: the screen window on a live remote-control session, or on a
// recorded order stream.
//
//   zelview ADDRESS [--seconds N] [--screenshot FILE] [--record FILE]
//   zelview --replay FILE [--fast] [--screenshot FILE]
//   zelview --help | --version
//
// ADDRESS is an agent address as zellink takes it ("127.0.0.2"). The window
// shows the session until it is closed or N seconds pass (exit 0), or until
// the session is lost (said on standard error, exit 1); --screenshot then
// saves the window as a PNG, --record writes the session as a session
// recording (what it received and sent, with keyframes of the screen).
// --replay opens a session recording, or an order recording of the
// reference agent, in the player window and plays it at its own pace
// (--fast: at once); with --screenshot the program ends once the whole
// recording has been drawn. A picture or recording that cannot be written
// ends with exit 1. Without a display, run it with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/display.h"
#include "platform/options/program_options.h"
#include "platform/system/pooled_threads.h"
#include "refagent/scene/order_recording.h"
#include "remoteview/recording/player_window.h"
#include "remoteview/recording/recording_tap.h"
#include "remoteview/session/forwarding_transport.h"
#include "remoteview/session/session_thread.h"
#include "remoteview/session/view_session.h"
#include "remoteview/session/view_texts.h"
#include "remoteview/session/zellink_transport.h"
#include "remoteview/window/screen_window.h"

namespace {

namespace rv = zel::remoteview;
namespace rec = zel::remoteview::recording;

struct Options {
  std::string address;
  std::string replay;
  std::string screenshot;
  std::string record;
  int seconds = 0;
  bool fast = false;
};

constexpr std::string_view kUsage =
    "usage: zelview ADDRESS [--seconds N] [--screenshot FILE] [--record FILE]\n"
    "       zelview --replay FILE [--fast] [--screenshot FILE]\n"
    "       zelview --help | --version\n"
    "  ADDRESS            agent address, e.g. 127.0.0.2 or host:1761\n"
    "  --seconds N        end after N seconds (default: when closed or the session is lost)\n"
    "  --screenshot FILE  save the window as a PNG picture at the end\n"
    "  --record FILE      record the session into FILE\n"
    "  --replay FILE      play a recording (zelview --record, zelagent --write-scene)\n"
    "  --fast             play it at once instead of at its recorded pace\n";

const zel::options::Program kProgram{"zelview", kUsage};

// A recording stops when less than this is left free on its disk.
constexpr uint64_t kMinFreeBytes = uint64_t(64) << 20;

// Reads the command line; nullopt after naming what is wrong.
std::optional<int> parse(int argc, char** argv, Options& o) {
  zel::options::Arguments args(argc, argv);
  while (!args.done()) {
    const std::string_view arg = args.next();
    if (arg == "--fast") {
      o.fast = true;
    } else if (arg == "--seconds") {
      const auto seconds = args.number(arg, 1, 86400);
      if (!seconds) return kProgram.fail(args.problem());
      o.seconds = static_cast<int>(*seconds);
    } else if (arg == "--screenshot" || arg == "--record" || arg == "--replay") {
      const auto value = args.value(arg);
      if (!value) return kProgram.fail(args.problem());
      (arg == "--screenshot" ? o.screenshot : arg == "--record" ? o.record : o.replay) = *value;
    } else if (o.address.empty() && !arg.starts_with('-')) {
      o.address = arg;
    } else {
      return kProgram.fail(zel::options::unknownArgument(arg));
    }
  }
  if (o.address.empty() && o.replay.empty()) return kProgram.fail("no ADDRESS or --replay given");
  if (!o.address.empty() && !o.replay.empty()) {
    return kProgram.fail("an ADDRESS and --replay exclude each other");
  }
  if (!o.replay.empty() && (!o.record.empty() || o.seconds > 0)) {
    return kProgram.fail("--record and --seconds are for a live session");
  }
  return std::nullopt;
}

// Watches what the session receives for the end of a live session.
class EndWatch final : public rv::ForwardingTransport {
 public:
  explicit EndWatch(rv::ViewTransport& inner) : ForwardingTransport(inner) {}

  int32_t receive(std::span<uint8_t> buffer, int32_t timeoutMs) override {
    const int32_t n = inner_.receive(buffer, timeoutMs);
    if (n == rv::kReceiveFailed || n == rv::kReceiveSessionEnd) ending_ = n;
    return n;
  }

  // Why the session ended, for the operator.
  std::string reason() const {
    return ending_ == rv::kReceiveSessionEnd ? "the agent ended the session"
                                             : "the connection to the agent was lost";
  }

 private:
  std::atomic<int32_t> ending_{0};
};

// The bytes of a file, nothing when it cannot be read.
std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A recording to play: a session recording as it is, an order recording
// turned into one (with keyframes, so it can be sought in).
std::optional<std::vector<uint8_t>> loadForPlaying(const std::string& path) {
  auto bytes = readFile(path);
  if (!bytes) return std::nullopt;
  if (rec::readRecording(*bytes).end != rec::ReadEnd::NotARecording) return bytes;
  const auto orders = zel::refagent::scene::loadRecording(path);
  if (!orders) return std::nullopt;
  std::vector<rec::TimedMessage> messages;
  for (const auto& m : orders->messages)
    messages.push_back({m.atMs, m.body});
  return rec::recordingOfMessages(messages, rec::kDefaultKeyframeIntervalMs);
}

int replay(QApplication& app, const Options& o) {
  auto file = loadForPlaying(o.replay);
  if (!file) {
    std::fprintf(stderr, "zelview: %s is not a recording\n", o.replay.c_str());
    return zel::options::kExitFailed;
  }
  rec::PlayerWindow player(std::move(*file));
  player.setWindowTitle(QString::fromStdString("zelview - " + o.replay));
  player.show();
  int status = zel::options::kExitOk;
  auto shoot = [&] {
    if (o.screenshot.empty()) return;
    if (!player.grab().toImage().save(QString::fromStdString(o.screenshot), "PNG")) {
      std::fprintf(stderr, "zelview: cannot write the screenshot %s\n", o.screenshot.c_str());
      status = zel::options::kExitFailed;
    } else {
      std::printf("zelview: screenshot in %s\n", o.screenshot.c_str());
    }
    app.quit();
  };
  if (!o.screenshot.empty()) QObject::connect(&player, &rec::PlayerWindow::finished, &app, shoot);
  if (o.fast) {
    // Played from the start rather than from the last keyframe: the
    // picture is then exactly what the agent drew.
    player.playback().seek(0);
    player.playback().advanceTo(player.playback().durationMs());
    player.seek(player.playback().durationMs());
    if (!o.screenshot.empty()) QTimer::singleShot(0, &app, shoot);
  } else {
    player.play();
  }
  app.exec();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto done = kProgram.answerHelpOrVersion(argc, argv)) return *done;
  Options o;
  if (auto failed = parse(argc, argv, o)) return *failed;
  zel::system::PooledThreadsSettle settle;
  QApplication app(argc, argv);
  if (!o.replay.empty()) return replay(app, o);

  rv::ScreenWindow window;
  window.setWindowTitle(QString::fromStdString("zelview - " + o.address));
  window.resize(1032, 776);
  window.setStatus("The viewer is not connected to a client.", true);
  window.show();

  int32_t code = 0;
  ClientHandle handle = GetClientHandleEx(o.address.c_str(), ZEL_CHANNEL_REMOTE_CONTROL, 0, &code);
  if (!handle) {
    std::fprintf(stderr, "zelview: no handle for %s (%d)\n", o.address.c_str(), code);
    return zel::options::kExitFailed;
  }
  const int32_t connected = ConnectToClient(handle, nullptr, 1);
  if (connected != 0) {
    std::fprintf(stderr, "zelview: cannot connect to %s (%d)\n", o.address.c_str(), connected);
    CloseClientHandle(handle);
    return zel::options::kExitFailed;
  }
  auto link = std::make_unique<rv::ZellinkTransport>(handle);
  std::printf("zelview: connected to %s\n", o.address.c_str());
  std::fflush(stdout);

  EndWatch watch(*link);
  rec::RecordingTap tap(watch);
  rv::ViewSession session(tap, window.host(), zel::gdi::Display::trueColor());
  tap.attach(&session);
  std::atomic<bool> recordingStopped{false};
  if (!o.record.empty()) {
    std::string error;
    rec::FileHeader header;
    header.keyframeIntervalMs = rec::kDefaultKeyframeIntervalMs;
    header.startedUnixMs = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
    auto writer = rec::RecordingWriter::create(o.record, header, kMinFreeBytes, error);
    if (!writer) {
      std::fprintf(stderr, "zelview: %s\n", error.c_str());
      CloseClientHandle(handle);
      return zel::options::kExitFailed;
    }
    tap.start(std::move(writer), [&recordingStopped](const std::string& reason) {
      std::fprintf(stderr, "zelview: %s\n", reason.c_str());
      recordingStopped = true;
    });
  }
  window.attachSession(&session);
  bool sessionLost = false;
  window.onControlMessage = [&](rv::WindowMessage m, intptr_t wParam) {
    if (m != rv::WindowMessage::SessionEnded) return;
    // A session the view ended itself says why.
    if (wParam != 0) {
      std::fprintf(stderr, "zelview: %s\n", std::string(rv::viewText(uint32_t(wParam))).c_str());
    }
    // A live session that ends before the operator or the time ends it is lost.
    sessionLost = true;
    app.quit();
  };
  rv::SessionThread thread;
  thread.start(session);
  if (o.seconds > 0) QTimer::singleShot(o.seconds * 1000, &app, [&app] { app.quit(); });
  app.exec();

  int status = zel::options::kExitOk;
  if (sessionLost) {
    std::fprintf(stderr, "zelview: the session with %s ended: %s\n", o.address.c_str(),
                 watch.reason().c_str());
    status = zel::options::kExitFailed;
  }
  if (!o.screenshot.empty()) {
    if (!window.grab().toImage().save(QString::fromStdString(o.screenshot), "PNG")) {
      std::fprintf(stderr, "zelview: cannot write the screenshot %s\n", o.screenshot.c_str());
      status = zel::options::kExitFailed;
    } else {
      std::printf("zelview: screenshot in %s\n", o.screenshot.c_str());
    }
  }
  thread.stop();
  window.attachSession(nullptr);
  const bool recorded = tap.recording();
  tap.stop();
  CloseClientHandle(handle);
  if (!o.record.empty()) {
    if (!recorded || recordingStopped) return zel::options::kExitFailed;
    std::printf("zelview: session recorded in %s\n", o.record.c_str());
  }
  return status;
}
