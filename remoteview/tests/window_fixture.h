// A screen window showing a session fed by hand-built display orders, for
// the window's tests (Qt's offscreen platform).
#pragma once

#include <QApplication>
#include <QImage>

#include "remoteview/session/feed_transport.h"
#include "remoteview/session/session_loop.h"
#include "remoteview/session/view_session.h"
#include "remoteview/stream/dispatcher.h"
#include "remoteview/tests/order_builder.h"
#include "remoteview/window/screen_window.h"

namespace zel::remoteview {

// One application for all tests, kept to the end of the process (Qt's own
// globals must not go before it).
inline QApplication& app() {
  static int argc = 1;
  static char name[] = "window_test";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

inline void settle() {
  for (int i = 0; i < 5; ++i)
    QApplication::processEvents();
}

struct WindowFixture {
  WindowFixture() : session(transport, window.host(), gdi::Display::trueColor()) {
    session.trace.setSink({});
    session.settings.computerName = "CONSOLE";
    reinitialiseDrawing(session);
    session.upstream.flush(transport);  // the session parameters
    session.stream.mode = SessionMode::DisplayOrders;
    window.resize(808, 608);
    window.attachSession(&session);
    window.show();
    settle();
  }
  ~WindowFixture() { window.attachSession(nullptr); }

  void run(const testing::Bytes& message) {
    dispatchBatch(session, message.span(), false);
    settle();
  }

  QApplication& application = app();
  FeedTransport transport;
  ScreenWindow window;
  ViewSession session;
};

inline QRgb pixel(const QImage& image, int x, int y) {
  return image.pixel(x, y) & 0xFFFFFF;
}

}  // namespace zel::remoteview
