// A session with an in-process transport and a host that records what the
// session told the window, for the remote view's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gdi/display.h"
#include "remoteview/session/feed_transport.h"
#include "remoteview/session/session_loop.h"
#include "remoteview/session/view_session.h"
#include "remoteview/stream/dispatcher.h"
#include "remoteview/tests/order_builder.h"

namespace zel::remoteview::testing {

class RecordingHost final : public ViewHost {
 public:
  struct Posted {
    WindowMessage message;
    intptr_t wParam;
  };
  void post(WindowMessage message, intptr_t wParam, intptr_t) override {
    posted.push_back({message, wParam});
  }
  void windowDrawn(const gdi::Rect& rect) override { drawn.push_back(rect); }
  void cursorChanged(std::shared_ptr<const CursorShape> shape) override {
    cursors.push_back(std::move(shape));
  }
  void movePointer(gdi::Point p) override { pointerMoves.push_back(p); }
  void showStatus(const std::string& text) override { statuses.push_back(text); }
  void restoreMaximized() override { ++maximized; }

  bool postedMessage(WindowMessage m) const {
    for (const Posted& p : posted) {
      if (p.message == m) return true;
    }
    return false;
  }

  std::vector<Posted> posted;
  std::vector<gdi::Rect> drawn;
  std::vector<std::shared_ptr<const CursorShape>> cursors;
  std::vector<gdi::Point> pointerMoves;
  std::vector<std::string> statuses;
  int maximized = 0;
};

// A session on a display of its own, drawing state built, with traces kept.
struct ViewFixture {
  explicit ViewFixture(std::shared_ptr<gdi::Display> display = gdi::Display::trueColor(),
                       const HandlerTable* handlers = nullptr)
      : session(transport, host, std::move(display), nullptr, handlers) {
    session.trace.setSink([this](int, std::string_view text) { traces.emplace_back(text); });
    session.settings.computerName = "CONSOLE";
    session.settings.userName = "operator";
  }

  // Builds the drawing state as the loop's first iteration does.
  void start() { reinitialiseDrawing(session); }
  // Starts and sets the remote screen size (order 130).
  void startWithScreen(int32_t width, int32_t height) {
    start();
    run(Bytes{130}.i16(width).i16(height));
  }
  void run(const Bytes& message) { dispatchBatch(session, message.span(), false); }

  bool traced(const std::string& part) const {
    for (const std::string& t : traces) {
      if (t.find(part) != std::string::npos) return true;
    }
    return false;
  }

  FeedTransport transport;
  RecordingHost host;
  ViewSession session;
  std::vector<std::string> traces;
};

}  // namespace zel::remoteview::testing
