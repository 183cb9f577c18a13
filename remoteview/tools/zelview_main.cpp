// zelview: the screen window on a live remote-control session, or on a
// recorded order stream.
//
//   zelview ADDRESS [--seconds N] [--screenshot FILE] [--record FILE]
//   zelview --replay FILE [--fast] [--screenshot FILE]
//
// ADDRESS is an agent address as zellink takes it ("127.0.0.2"). The window
// shows the session until it ends, it is closed, or N seconds pass;
// --screenshot then saves the window as a PNG, --record saves what the
// session received as an order recording. --replay plays a recording into
// the window at its own pace (--fast: at once). Without a display, run it
// with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "gdi/display.h"
#include "refagent/scene/order_recording.h"
#include "remoteview/session/feed_transport.h"
#include "remoteview/session/recording_transport.h"
#include "remoteview/session/session_thread.h"
#include "remoteview/session/view_session.h"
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

void usage() {
  std::fprintf(stderr,
               "usage: zelview ADDRESS [--seconds N] [--screenshot FILE] [--record FILE]\n"
               "       zelview --replay FILE [--fast] [--screenshot FILE]\n");
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--fast") {
      o.fast = true;
    } else if (arg.rfind("--", 0) == 0) {
      if (i + 1 >= argc) return false;
      const std::string value = argv[++i];
      if (arg == "--seconds") {
        o.seconds = std::atoi(value.c_str());
      } else if (arg == "--screenshot") {
        o.screenshot = value;
      } else if (arg == "--record") {
        o.record = value;
      } else if (arg == "--replay") {
        o.replay = value;
      } else {
        return false;
      }
    } else if (o.address.empty()) {
      o.address = arg;
    } else {
      return false;
    }
  }
  return o.address.empty() != o.replay.empty();
}

// Feeds a recording to a transport at its own pace, on a thread of its own.
class Player {
 public:
  Player(const OrderRecording& recording, rv::FeedTransport& feed, bool fast)
      : thread_([&recording, &feed, fast, this] {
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
  Options o;
  if (!parse(argc, argv, o)) {
    usage();
    return 2;
  }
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
      return 1;
    }
    recording = std::move(*loaded);
  } else {
    int32_t code = 0;
    handle = GetClientHandleEx(o.address.c_str(), ZEL_CHANNEL_REMOTE_CONTROL, 0, &code);
    if (!handle) {
      std::fprintf(stderr, "zelview: no handle for %s (%d)\n", o.address.c_str(), code);
      return 1;
    }
    const int32_t connected = ConnectToClient(handle, nullptr, 1);
    if (connected != 0) {
      std::fprintf(stderr, "zelview: cannot connect to %s (%d)\n", o.address.c_str(), connected);
      CloseClientHandle(handle);
      return 1;
    }
    link = std::make_unique<rv::ZellinkTransport>(handle);
  }

  std::mutex recordLock;
  OrderRecording received;
  rv::ViewTransport& source = link ? static_cast<rv::ViewTransport&>(*link) : feed;
  rv::RecordingTransport recorder(source, [&](uint32_t at, std::span<const uint8_t> m) {
    std::lock_guard lock(recordLock);
    received.messages.push_back({at, 0, std::vector<uint8_t>(m.begin(), m.end())});
  });
  rv::ViewSession session(recorder, window.host(), zel::gdi::Display::trueColor());
  window.attachSession(&session);
  window.onControlMessage = [&](rv::WindowMessage m, intptr_t) {
    if (m == rv::WindowMessage::SessionEnded) app.quit();
  };
  rv::SessionThread thread;
  thread.start(session);
  if (!o.replay.empty()) player = std::make_unique<Player>(recording, feed, o.fast);
  if (o.seconds > 0) QTimer::singleShot(o.seconds * 1000, &app, [&app] { app.quit(); });
  app.exec();

  if (!o.screenshot.empty()) {
    if (!window.grab().toImage().save(QString::fromStdString(o.screenshot))) {
      std::fprintf(stderr, "zelview: cannot write %s\n", o.screenshot.c_str());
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
      return 1;
    }
    std::printf("zelview: %zu messages recorded in %s\n", received.messages.size(),
                o.record.c_str());
  }
  return 0;
}
