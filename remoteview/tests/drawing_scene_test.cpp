// The reference agent's drawing windows replayed by the view: each window
// matches its reference picture, on a true-colour and a palette display, and
// the text in the console's own fonts is drawn without a fault.
#include <gtest/gtest.h>

#include "gdi/blit.h"
#include "gdi/rop3.h"
#include "gdi/tests/reference_image.h"
#include "refagent/scene/drawing_windows.h"
#include "refagent/scene/order_writer.h"
#include "remoteview/session/feed_transport.h"
#include "remoteview/session/session_loop.h"
#include "remoteview/session/view_session.h"
#include "remoteview/stream/dispatcher.h"
#include "remoteview/tests/reference_pictures.h"

namespace zel::refagent::scene {
namespace {

constexpr int16_t kLeft = 4, kTop = 8;

struct Replay {
  Replay(std::shared_ptr<gdi::Display> display, bool localFonts)
      : session(transport, host, std::move(display)) {
    session.trace.setSink([this](int, std::string_view t) { traces.emplace_back(t); });
    session.settings.computerName = "CONSOLE";
    remoteview::reinitialiseDrawing(session);
    Bytes message = screenSize(4 * (kDrawingWindowWidth + kDrawingWindowGap) + kLeft, 136);
    for (const Bytes& order : drawingWindows(DrawingWindowsOptions{kLeft, kTop, localFonts})) {
      if (message.size() + order.size() > 32000) {
        remoteview::dispatchBatch(session, message, false);
        message.clear();
      }
      message.insert(message.end(), order.begin(), order.end());
    }
    remoteview::dispatchBatch(session, message, false);
  }
  // Window k's pixels as a bitmap of its own.
  std::shared_ptr<gdi::Surface> window(int k) {
    auto out = gdi::Surface::createDevice(*session.screen.display, kDrawingWindowWidth,
                                          kDrawingWindowHeight);
    gdi::DeviceContext dc(session.screen.display);
    dc.selectBitmap(out);
    dc.selectPalette(session.screen.offscreenDc->palette());
    gdi::bitBlt(dc, 0, 0, kDrawingWindowWidth, kDrawingWindowHeight,
                session.screen.offscreenDc.get(),
                kLeft + k * (kDrawingWindowWidth + kDrawingWindowGap), kTop, gdi::kSrcCopy);
    return out;
  }
  remoteview::FeedTransport transport;
  remoteview::NullViewHost host;
  remoteview::ViewSession session;
  std::vector<std::string> traces;
};

gdi::testing::Picture reference(const std::string& name) {
  return remoteview::testing::referencePicture(name);
}

const char* const kWindows[] = {"scene_lines", "scene_shapes", "scene_patterns", "scene_text"};

TEST(DrawingScene, WindowsMatchTheirReferences) {
  Replay r(gdi::Display::trueColor(), false);
  for (const std::string& t : r.traces)
    ADD_FAILURE() << t;
  EXPECT_EQ(r.session.stream.invalidOrders, 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(gdi::testing::matchesPicture(*r.window(k), reference(kWindows[k]),
                                             std::string("view_") + kWindows[k]));
  }
}

TEST(DrawingScene, PaletteDisplayShowsTheSameShapes) {
  // The windows drawn in the static colours of the palette look the same on
  // a palette display (the others blend into colours it does not have).
  Replay r(gdi::Display::paletteDevice(), false);
  for (const std::string& t : r.traces)
    ADD_FAILURE() << t;
  for (int k = 0; k < 2; ++k) {
    EXPECT_TRUE(gdi::testing::matchesPicture(*r.window(k), reference(kWindows[k]),
                                             std::string("view_palette_") + kWindows[k]));
  }
}

TEST(DrawingScene, TextInTheConsolesFonts) {
  Replay r(gdi::Display::trueColor(), true);
  for (const std::string& t : r.traces) {
    if (t.find("Select \"") == std::string::npos) ADD_FAILURE() << t;
  }
  ASSERT_NE(r.session.fonts.entries[0].font, nullptr);
  ASSERT_NE(r.session.fonts.entries[2].font, nullptr);
  // Ink below the glyph text, where the fonts' lines are.
  const auto w = r.window(3);
  int ink = 0;
  for (int32_t y = 62; y < 110; ++y) {
    for (int32_t x = 4; x < 150; ++x)
      ink += w->colorAt(x, y) != gdi::rgb(255, 255, 255);
  }
  EXPECT_GT(ink, 200);
}

}  // namespace
}  // namespace zel::refagent::scene
