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
// saves the window as a PNG, --record saves what the session received as an
// order recording. --replay plays a recording into the window at its own
// pace (--fast: at once); with --screenshot the program ends once the whole
// recording has been drawn. A picture or recording that cannot be written
// ends with exit 1. Without a display, run it with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "gdi/display.h"
#include "platform/options/program_options.h"
#include "refagent/scene/order_recording.h"
#include "remoteview/session/feed_transport.h"
#include "remoteview/session/forwarding_transport.h"
#include "remoteview/session/recording_transport.h"
#include "remoteview/session/session_thread.h"
#include "remoteview/session/view_session.h"
#include "remoteview/session/view_texts.h"
#include "remoteview/session/zellink_transport.h"
#include "remoteview/window/screen_window.h"

namespace {

namespace rv = zel::remoteview;
using zel::refagent::scene::OrderRecording;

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
    "  --record FILE      save the display orders received as a recording\n"
    "  --replay FILE      play a recording (zelview --record, zelagent --write-scene)\n"
    "  --fast             play it at once instead of at its recorded pace\n";

const zel::options::Program kProgram{"zelview", kUsage};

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

// Feeds a recording to a transport at its own pace, on a thread of its own.
class Player {
 public:
  // With `endWhenDone` the feed reports the session's end once the whole
  // recording has been taken.
  Player(const OrderRecording& recording, rv::FeedTransport& feed, bool fast, bool endWhenDone)
      : thread_([&recording, &feed, fast, endWhenDone, this] {
          const auto start = std::chrono::steady_clock::now();
          for (const auto& m : recording.messages) {
            std::unique_lock lock(mutex_);
            if (!fast) {
              wake_.wait_until(lock, start + std::chrono::milliseconds(m.atMs),
                               [this] { return stop_; });
            }
            if (stop_) return;
            feed.push(m.body);
          }
          if (endWhenDone) feed.closeWhenDrained();
        }) {}
  ~Player() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (auto done = kProgram.answerHelpOrVersion(argc, argv)) return *done;
  Options o;
  if (auto failed = parse(argc, argv, o)) return *failed;
  QApplication app(argc, argv);
  rv::ScreenWindow window;
  window.setWindowTitle(
      QString::fromStdString("zelview - " + (o.replay.empty() ? o.address : o.replay)));
  window.resize(1032, 776);
  window.setStatus("The viewer is not connected to a client.", true);
  window.show();

  rv::FeedTransport feed;
  ClientHandle handle = nullptr;
  std::unique_ptr<rv::ZellinkTransport> link;
  OrderRecording recording;
  std::unique_ptr<Player> player;
  if (!o.replay.empty()) {
    auto loaded = zel::refagent::scene::loadRecording(o.replay);
    if (!loaded) {
      std::fprintf(stderr, "zelview: %s is not an order recording\n", o.replay.c_str());
      return zel::options::kExitFailed;
    }
    recording = std::move(*loaded);
  } else {
    int32_t code = 0;
    handle = GetClientHandleEx(o.address.c_str(), ZEL_CHANNEL_REMOTE_CONTROL, 0, &code);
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
    link = std::make_unique<rv::ZellinkTransport>(handle);
    std::printf("zelview: connected to %s\n", o.address.c_str());
    std::fflush(stdout);
  }

  std::mutex recordLock;
  OrderRecording received;
  rv::ViewTransport& source = link ? static_cast<rv::ViewTransport&>(*link) : feed;
  EndWatch watch(source);
  rv::RecordingTransport recorder(watch, [&](uint32_t at, std::span<const uint8_t> m) {
    std::lock_guard lock(recordLock);
    received.messages.push_back({at, 0, std::vector<uint8_t>(m.begin(), m.end())});
  });
  rv::ViewSession session(recorder, window.host(), zel::gdi::Display::trueColor());
  window.attachSession(&session);
  bool sessionLost = false;
  window.onControlMessage = [&](rv::WindowMessage m, intptr_t wParam) {
    if (m != rv::WindowMessage::SessionEnded) return;
    // A session the view ended itself says why.
    if (wParam != 0) {
      std::fprintf(stderr, "zelview: %s\n", std::string(rv::viewText(uint32_t(wParam))).c_str());
    }
    // A live session that ends before the operator or the time ends it is lost.
    sessionLost = link != nullptr;
    app.quit();
  };
  rv::SessionThread thread;
  thread.start(session);
  if (!o.replay.empty()) {
    player = std::make_unique<Player>(recording, feed, o.fast, !o.screenshot.empty());
  }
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
  player.reset();
  thread.stop();
  window.attachSession(nullptr);
  if (handle) CloseClientHandle(handle);
  if (!o.record.empty()) {
    std::lock_guard lock(recordLock);
    if (!zel::refagent::scene::saveRecording(received, o.record)) {
      std::fprintf(stderr, "zelview: cannot write %s\n", o.record.c_str());
      return zel::options::kExitFailed;
    }
    std::printf("zelview: %zu messages recorded in %s\n", received.messages.size(),
                o.record.c_str());
  }
  return status;
}
