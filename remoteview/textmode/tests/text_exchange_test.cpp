// The exchange with a text-mode agent, in-process: the session loop in mode
// 2 polls the reference agent's text-mode agent through a transport that
// hands each request to it, as the request link would.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "gdi/display.h"
#include "refagent/textmode/text_agent.h"
#include "remoteview/input/key_codes.h"
#include "remoteview/session/feed_transport.h"
#include "remoteview/session/session_loop.h"
#include "remoteview/session/view_session.h"
#include "remoteview/session/view_texts.h"
#include "remoteview/stream/dispatcher.h"
#include "remoteview/tests/order_builder.h"
#include "remoteview/tests/view_fixture.h"
#include "remoteview/textmode/graphics_screen.h"
#include "remoteview/textmode/poll_exchange.h"
#include "remoteview/textmode/poll_messages.h"
#include "remoteview/textmode/text_screen.h"

namespace zel::remoteview::textmode {
namespace {

using remoteview::testing::Bytes;
using remoteview::testing::RecordingHost;

// The remote-control channel of an agent whose requests the text-mode agent
// answers; display-order messages come from the feed.
class TextAgentTransport final : public ViewTransport {
 public:
  // Agent hands requests to the reference agent; Silent answers with zero bytes; Short answers
  // five bytes with status 0, fewer than a data reply's 22-byte header; None reports that no
  // request link exists.
  enum class Link { Agent, Silent, Short, None };

  explicit TextAgentTransport(refagent::textmode::TextAgent& agent) : agent_(agent) {}

  // Display-order traffic goes through the feed only; the agent is reached only through request().
  int32_t receive(std::span<uint8_t> buffer, int32_t timeoutMs) override {
    return feed.receive(buffer, timeoutMs);
  }
  void wakeReceive() override { feed.wakeReceive(); }
  bool send(std::span<const uint8_t> message) override { return feed.send(message); }
  void reset() override {}
  int32_t osType() override { return osType_; }
  int32_t version() override { return 0x800; }
  int32_t protocolType() override { return 3; }
  void resetSecurity() override {}
  // Every request is recorded before the link kind is looked at, so even refused and silent
  // requests can be inspected by the tests.
  int32_t request(std::span<uint8_t> buffer, int32_t requestLength, int32_t replyLimit,
                  int32_t) override {
    std::vector<uint8_t> request(buffer.begin(), buffer.begin() + requestLength);
    {
      // The lock guards requests against the session loop's thread, which issues requests while
      // the test thread reads the vector between steps.
      std::lock_guard lock(mutex_);
      requests.push_back(request);
    }
    switch (link) {
      case Link::None:
        return kNoRequestLink;
      case Link::Silent:
        return 0;
      case Link::Short:
        // Byte 1 is the reply's status byte; 0 makes it look like screen data that is too short.
        buffer[1] = 0;
        return 5;
      case Link::Agent:
        break;
    }
    const auto reply = agent_.answer(request);
    // A reply bigger than the caller's limit is dropped and looks silent, just like a missing
    // answer.
    if (!reply || reply->size() > size_t(replyLimit)) return 0;
    std::copy(reply->begin(), reply->end(), buffer.begin());
    return int32_t(reply->size());
  }
  // Code type 1 is always reported as loaded, but downloadCode still records each type the
  // exchange asks for.
  uint8_t loadedCodeType() override { return 1; }
  int32_t downloadCode(uint8_t type) override {
    downloads.push_back(type);
    return 0;
  }

  void setOsType(int32_t type) { osType_ = type; }

  FeedTransport feed;
  Link link = Link::Agent;
  std::vector<std::vector<uint8_t>> requests;
  std::vector<uint8_t> downloads;

 private:
  refagent::textmode::TextAgent& agent_;
  std::mutex mutex_;
  // OS type 16 starts sessions in text mode; setOsType(2) gives display orders instead.
  int32_t osType_ = 16;
};

// Copies the bytes an order builder assembled so they can be pushed into the feed.
std::vector<uint8_t> bytesOf(const Bytes& b) {
  return std::vector<uint8_t>(b.span().begin(), b.span().end());
}

struct ExchangeFixture {
  // Traces are collected so tests can show the last one on failure. The window is 640 x 300 with
  // focus, and the session starts at once in the mode the transport's OS type selects.
  ExchangeFixture() {
    session.trace.setSink([this](int, std::string_view t) { traces.emplace_back(t); });
    session.screen.resizeWindow(Size{640, 300});
    session.screen.focus = true;
    startSession(session);
  }
  Exchange& x() { return session.textMode.exchange; }
  TextScreen& screen() { return session.textMode.screen; }
  // Runs loop iterations until `done` holds; false when the loop ended or
  // `limit` iterations passed first.
  template <typename F>
  bool stepUntil(F done, int limit = 2000) {
    // done is checked before each step, so a condition that already holds costs no iteration.
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      // sessionLoopStep returning false means the loop ended; the result is then whatever done
      // says at that moment.
      if (!sessionLoopStep(session)) return done();
    }
    return done();
  }
  // One row of the text screen's character plane, read under the drawing lock the loop also takes.
  // Row 2 of an 80-column screen starts at index 160.
  std::string row(uint16_t r) {
    std::lock_guard lock(session.screen.drawing);
    const size_t at = size_t(r) * screen().columns;
    return std::string(screen().characters.begin() + std::ptrdiff_t(at),
                       screen().characters.begin() + std::ptrdiff_t(at + screen().columns));
  }
  // Compares with the agent's own row only once the screen has planes, so an empty screen never
  // matches.
  bool screenShows(uint16_t r) { return screen().hasPlanes() && row(r) == agent.row(r); }

  refagent::textmode::TextAgent agent;
  TextAgentTransport transport{agent};
  RecordingHost host;
  ViewSession session{transport, host, gdi::Display::trueColor()};
  std::vector<std::string> traces;
};

TEST(TextExchange, ShowsTheAgentsScreenAndTypesKeys) {
  ExchangeFixture f;
  EXPECT_EQ(f.session.stream.mode.load(), SessionMode::TextMode);
  // Rows 0 and 2 are waited for; row 2 holds the prompt.
  ASSERT_TRUE(f.stepUntil([&] { return f.screenShows(0) && f.screenShows(2); }));
  EXPECT_EQ(f.screen().columns, 80);
  EXPECT_EQ(f.screen().rows, 25);
  // Exactly one agent code download, of type 1, for the starting text mode.
  EXPECT_EQ(f.transport.downloads, std::vector<uint8_t>{1});
  EXPECT_EQ(f.row(2).substr(0, 4), "C:\\>");
  // Keys as the key sender appends them: scan codes without BIOS stuffing.
  const auto key = [&](uint8_t vk, uint8_t scan, uint8_t c) {
    f.session.upstream.append(input::keyRecord(c, scan));
    f.session.upstream.append(
        input::keyRecord(uint16_t(vk | input::kKeyReleaseBit), scan | input::kScanReleaseBit));
  };
  key('D', 0x20, 'd');
  key('I', 0x17, 'i');
  key('R', 0x13, 'r');
  ASSERT_TRUE(f.stepUntil([&] { return f.row(2).substr(0, 7) == "C:\\>dir"; }));
  const auto counters = f.agent.counters();
  // Without BIOS stuffing the agent receives bare scan codes, with the release bit added on
  // releases: 0x20 for the press of D and 0xA0 for its release.
  EXPECT_EQ(counters.lastStuffing, 0);
  EXPECT_EQ((std::vector<uint16_t>(counters.keys.begin(), counters.keys.begin() + 6)),
            (std::vector<uint16_t>{0x20, 0xA0, 0x17, 0x97, 0x13, 0x93}));
  // The cursor follows the prompt.
  EXPECT_EQ(f.screen().cursorColumn, 7);
  EXPECT_EQ(f.screen().cursorRow, 2);
}

TEST(TextExchange, BiosStuffingSendsScanAndCharacterOfPresses) {
  ExchangeFixture f;
  f.session.settings.biosKeyboardStuffing = true;
  ASSERT_TRUE(f.stepUntil([&] { return f.screenShows(2); }));
  // Twelve press and release pairs; each press is one key word.
  for (int k = 0; k < 12; ++k) {
    f.session.upstream.append(input::keyRecord('x', 0x2D));
    f.session.upstream.append(input::keyRecord(uint16_t('X' | input::kKeyReleaseBit), 0xAD));
  }
  // Twelve presses do not fit one request: none is lost.
  ASSERT_TRUE(f.stepUntil([&] { return f.row(2).substr(0, 16) == "C:\\>xxxxxxxxxxxx"; }));
  const auto counters = f.agent.counters();
  EXPECT_EQ(counters.lastStuffing, 1);
  ASSERT_GE(counters.keys.size(), 12u);
  // With stuffing a press arrives as scan code 0x2D in the high byte and 'x' (0x78) in the low
  // byte.
  EXPECT_EQ(counters.keys.back(), 0x2D78);
}

TEST(TextExchange, MouseEventsGoInThePolls) {
  ExchangeFixture f;
  ASSERT_TRUE(f.stepUntil([&] { return f.screenShows(2); }));
  // The exchange's own screen does not block the mouse.
  EXPECT_FALSE(f.session.screen.mouseBlock);
  f.session.upstream.append(input::mouseRecord(input::kMouseMove, 40, 30));
  f.session.upstream.append(input::mouseRecord(input::kMouseLeftDown, 40, 30));
  f.session.upstream.append(input::mouseRecord(input::kMouseLeftUp, 41, 30));
  // Move, left down and left up must all reach the agent before the fields are checked.
  ASSERT_TRUE(f.stepUntil([&] { return f.agent.counters().mouse.size() >= 3; }));
  const auto mouse = f.agent.counters().mouse;
  EXPECT_EQ(mouse[0].event, 1);
  // The left-down event arrives as event 2, and mouseButton(2) tests bit 0x02 and gives button 1.
  EXPECT_EQ(mouse[1].event, 2);
  EXPECT_EQ(mouse[1].button, 1);
  // The coordinates are passed through unchanged: the release at (41, 30) keeps both values.
  EXPECT_EQ(mouse[2].x, 41);
  EXPECT_EQ(mouse[2].y, 30);
}

TEST(TextExchange, ScreenSizeFromTheVideoModeAndTheReplysRows) {
  struct Case {
    uint8_t mode;
    uint16_t agentRows;
    uint16_t columns, rows;
  };
  // Modes 0 and 1 are always 40 x 25; the others have 80 columns and the
  // rows the agent reports (25 at least, 50 at most).
  for (const Case c : {Case{3, 43, 80, 43},
                       {3, 61, 80, 50},
                       {3, 20, 80, 25},
                       {1, 43, 40, 25},
                       {0, 25, 40, 25},
                       {2, 43, 80, 43},
                       {7, 30, 80, 30}}) {
    // Names the mode and row count in each failure message.
    SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << ", " << c.agentRows << " rows");
    ExchangeFixture f;
    f.agent.setRows(c.agentRows);
    f.agent.setVideoMode(c.mode);
    // Waits until the reply's video mode and the resulting size are both in place; for example,
    // mode 3 with 61 rows must settle at 80 x 50.
    ASSERT_TRUE(f.stepUntil([&] {
      return f.screen().hasPlanes() && f.x().videoMode == c.mode && f.screen().rows == c.rows &&
             f.screen().columns == c.columns;
    }));
  }
}

// kBackOff[0] is {18, 55}: after 18 quiet cycles at level 0, the exchange moves to level 1 with a
// 55 ms interval.
TEST(TextExchange, BacksOffWhenNothingChangesAndSpeedsUpOnChange) {
  ExchangeFixture f;
  ASSERT_TRUE(f.stepUntil([&] { return f.screenShows(24); }));
  // The first complete cycles brought the screen; count the quiet ones.
  ASSERT_TRUE(f.stepUntil([&] { return f.x().cycleComplete && !f.x().lastCycleChanged; }));
  // The cycle just found quiet is already counted in cyclesCompleted, so the quiet count starts
  // one below it.
  const uint64_t quietFrom = f.x().cyclesCompleted - 1;
  ASSERT_TRUE(f.stepUntil([&] { return f.x().level == 1; }));
  EXPECT_EQ(f.x().intervalMs, 55u);
  EXPECT_EQ(f.x().cyclesCompleted - quietFrom, 18u);
  // A change on the agent's screen brings the interval back to 0.
  f.agent.type("v");
  // Typing changes the agent's screen; a change drops the interval straight to 0 and the level to
  // 0.
  ASSERT_TRUE(f.stepUntil([&] { return f.x().intervalMs == 0; }));
  EXPECT_EQ(f.x().level, 0u);
}

// The agent answers its first three polls with the busy status; those replies count but bring no
// cells.
TEST(TextExchange, BusyRepliesAreCountedAndNothingIsDrawn) {
  ExchangeFixture f;
  f.agent.setBusyAnswers(3);
  ASSERT_TRUE(f.stepUntil([&] { return f.x().busyReplies == 3; }));
  // No planes exist after three busy replies, since only data replies set the screen up.
  EXPECT_FALSE(f.screen().hasPlanes());
  ASSERT_TRUE(f.stepUntil([&] { return f.screenShows(0); }));
}

// A silent answer makes the exchange re-initialise: a 512-byte kind-1 request, then a fresh
// 58-byte poll.
TEST(TextExchange, InitialRequestReleasesModifiersWithoutBiosStuffing) {
  ExchangeFixture f;
  ASSERT_TRUE(f.stepUntil([&] { return f.screenShows(0); }));
  f.transport.link = TextAgentTransport::Link::Silent;
  const size_t before = f.transport.requests.size();
  // The silent poll, its kind-1 follow-up, then the initial request.
  ASSERT_TRUE(f.stepUntil([&] { return f.transport.requests.size() >= before + 3; }));
  EXPECT_EQ(f.transport.requests[before + 1][1], kKindLong);
  EXPECT_EQ(f.transport.requests[before + 1].size(), kLongRequestBytes);
  const auto& initial = f.transport.requests[before + 2];
  ASSERT_EQ(initial.size(), kPollRequestBytes);
  // Byte 12 is the BIOS stuffing flag, off by default.
  EXPECT_EQ(initial[12], 0);
  // 5 is four keys plus one, per the count rule of buildPollRequest.
  EXPECT_EQ(initial[13], 5);
  // The four key words, each low byte first, occupy bytes 14 to 21.
  EXPECT_EQ((std::vector<uint8_t>(initial.begin() + 14, initial.begin() + 22)),
            (std::vector<uint8_t>{157, 0, 170, 0, 182, 0, 184, 0}));
  // With the agent answering again the screen comes back.
  f.transport.link = TextAgentTransport::Link::Agent;
  f.agent.type("w");
  // The agent's typed character gives it a change to report, so the restored screen is filled in
  // again.
  ASSERT_TRUE(f.stepUntil([&] { return f.screenShows(2); }));
}

// Each broken link is tried with a silence limit of 0, so the first unusable exchange is enough to
// end the session.
TEST(TextExchange, AnExchangeThatCannotGoOnEndsTheSessionWithItsMessage) {
  for (auto link : {TextAgentTransport::Link::None, TextAgentTransport::Link::Silent,
                    TextAgentTransport::Link::Short}) {
    ExchangeFixture f;
    f.session.settings.textModeSilenceMs = 0;
    f.transport.link = link;
    // The condition never holds, so false within 50 iterations can only mean the loop ended by
    // itself.
    EXPECT_FALSE(f.stepUntil([] { return false; }, 50)) << int(link);
    EXPECT_TRUE(f.session.stream.stop.load());
    // The loop is closed down before host.posted is searched for the end message.
    endSessionLoop(f.session);
    bool told = false;
    for (const auto& p : f.host.posted) {
      // The session must end with SessionEnded and the text-mode-lost text as its wParam.
      told = told || (p.message == WindowMessage::SessionEnded && p.wParam == kTextTextModeLost);
    }
    EXPECT_TRUE(told) << int(link);
  }
}

// A graphical agent's character screen in display orders (zelagent
// --text-orders): the view shows the same cells.
TEST(TextExchange, TheAgentsScreenAsDisplayOrders) {
  // No exchange is involved here: the agent only builds display orders, which are dispatched
  // straight into a fresh session.
  refagent::textmode::TextAgent agent;
  // Puts "coloured" at column 10 of row 5 with attribute 0x4E.
  agent.put(10, 5, "coloured", 0x4E);
  FeedTransport transport;
  RecordingHost host;
  ViewSession session(transport, host, gdi::Display::trueColor());
  session.trace.setSink({});
  session.screen.resizeWindow(Size{640, 300});
  reinitialiseDrawing(session);
  const std::vector<uint8_t> orders = agent.screenOrders();
  // The orders are dispatched as a single batch.
  dispatchBatch(session, orders, false);
  const TextScreen& screen = session.textMode.screen;
  ASSERT_TRUE(screen.active);
  for (uint16_t r = 0; r < 25; ++r) {
    EXPECT_EQ(
        std::string(screen.characters.begin() + r * 80, screen.characters.begin() + (r + 1) * 80),
        agent.row(r))
        << r;
  }
  // Cell 5 * 80 + 12 is the third letter of "coloured", so it carries the attribute the agent put
  // there. Cell 0 keeps the agent's default attribute, 0x1F.
  EXPECT_EQ(screen.attributes[5 * 80 + 12], 0x4E);
  EXPECT_EQ(screen.attributes[0], 0x1F);
  // The cursor sits at row 2, column 4, just after the four-character prompt.
  EXPECT_EQ(screen.cursorRow, 2);
  EXPECT_EQ(screen.cursorColumn, 4);
}

// Order 138 from a graphical agent: the loop polls; the agent's reply asks
// for display orders and the session goes back to mode 1, where the agent's
// text screen arrives as orders.
TEST(TextExchange, AgentSwitchAndBackToDisplayOrders) {
  ExchangeFixture f;
  // OS type 2 makes startSession begin in display-order mode; the session is started a second time
  // for that reason.
  f.transport.setOsType(2);
  startSession(f.session);
  ASSERT_EQ(f.session.stream.mode.load(), SessionMode::DisplayOrders);
  // Order 138 followed by one byte, 135, switches the loop to polling.
  f.transport.feed.push(bytesOf(Bytes{138}.u8(135)));
  ASSERT_TRUE(f.stepUntil([&] { return f.session.stream.mode.load() == SessionMode::TextMode; }));
  ASSERT_TRUE(f.stepUntil([&] { return f.screenShows(0); }));
  // From here on the agent's replies carry the display-orders flag; typing gives it a change to
  // reply with.
  f.agent.setDisplayOrders(true);
  f.agent.type("q");
  ASSERT_TRUE(
      f.stepUntil([&] { return f.session.stream.mode.load() == SessionMode::DisplayOrders; }));
  EXPECT_FALSE(f.screen().active);
  // Order 135 sets a 20 x 3 screen. Order 134 writes four bytes at position 0: a literal group of
  // two, "OK", then 0. Order 137 with 0x0102 puts the cursor at row 1, column 2.
  f.transport.feed.push(bytesOf(Bytes{135}
                                    .i16(20)
                                    .i16(3)
                                    .u8(134)
                                    .u16(0)
                                    .u16(4)
                                    .add(Bytes{0x02, 'O', 'K', 0})
                                    .u8(137)
                                    .u16(0x0102)));
  // Only 20 iterations are allowed; the failure message shows the feed and the last trace.
  ASSERT_TRUE(f.stepUntil([&] { return f.screen().active && f.row(0).substr(0, 2) == "OK"; }, 20))
      << f.screen().active << " " << f.transport.feed.pending() << " " << f.traces.size()
      << (f.traces.empty() ? "" : f.traces.back());
  EXPECT_EQ(f.screen().columns, 20);
  EXPECT_EQ(f.screen().cursorRow, 1);
  // In display-order mode the text screen blocks the mouse, unlike the exchange's own screen.
  EXPECT_TRUE(f.session.screen.mouseBlock);
}

}  // namespace
}  // namespace zel::remoteview::textmode

namespace zel::remoteview::textmode {
namespace {

// The agent's picture in a graphics mode, pixel by pixel, and the window's
// pixels through the palette the agent sent.
bool showsAgentPicture(ExchangeFixture& f, const GraphicsMode& m) {
  std::lock_guard lock(f.session.screen.drawing);
  const GraphicsScreen& g = f.session.textMode.graphics;
  // Inactive graphics, or a different mode, count as not yet shown.
  if (!g.active || g.mode.mode != m.mode) return false;
  for (int32_t y = 0; y < m.height; ++y) {
    for (int32_t x = 0; x < m.width; ++x) {
      // Each pixel's stored palette index must equal the reference agent's index for that
      // position.
      if (g.pixels[size_t(y) * size_t(m.width) + size_t(x)] !=
          refagent::textmode::TextAgent::pictureColour(m, x, y))
        return false;
    }
  }
  return true;
}

// A palette request is exactly two bytes, with kind 2 in byte 1.
bool paletteAsked(ExchangeFixture& f) {
  for (const auto& r : f.transport.requests) {
    if (r.size() == kPaletteRequestBytes && r[1] == kKindPalette) return true;
  }
  return false;
}

gdi::ColorRef agentColour(const GraphicsMode& m, uint32_t index) {
  const auto c = refagent::textmode::TextAgent::paletteColour(m, index);
  // The agent's colour components are multiplied by 4 to give the window's 8-bit RGB values.
  return gdi::rgb(uint8_t(c[0] * 4), uint8_t(c[1] * 4), uint8_t(c[2] * 4));
}

// Each mode in the shared table starts from the text screen, with the window resized to the mode's
// size. The video mode is then switched, and up to 20000 steps are allowed for the whole picture
// to arrive.
TEST(TextExchangeGraphics, EveryDescribedModeShowsTheAgentsPictureInItsColours) {
  for (const GraphicsMode& m : shared::kGraphicsModes) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(m.mode));
    ExchangeFixture f;
    f.session.screen.resizeWindow(Size{m.width, m.height});
    ASSERT_TRUE(f.stepUntil([&] { return f.screenShows(2); }));
    f.agent.setVideoMode(m.mode);
    ASSERT_TRUE(f.stepUntil([&] { return showsAgentPicture(f, m); }, 20000));
    EXPECT_EQ(f.session.screen.remote.width, m.width);
    EXPECT_EQ(f.session.screen.remote.height, m.height);
    // The agent code of a graphics mode was sent for it.
    EXPECT_EQ(f.transport.downloads.back(), codeTypeForMode(m.mode, 0));
    // Each mode asks for its palette as it is set up: once for 16 colours,
    // four times (64 entries each) for 256, never for 2.
    size_t paletteRequests = 0;
    for (const auto& r : f.transport.requests) {
      // Byte 9 is 4 only in graphics polls, so counting stops once the mode is set up.
      if (r.size() == kPollRequestBytes && r[9] == 4) break;  // the first graphics poll
      paletteRequests += r.size() == kPaletteRequestBytes && r[1] == kKindPalette;
    }
    EXPECT_EQ(paletteRequests, paletteRequestsFor(m));
    std::lock_guard lock(f.session.screen.drawing);
    const gdi::Surface& window = f.session.screen.windowDc->surface();
    for (const auto& [x, y] : {std::pair{5, 5},
                               {m.width / 3, 10},
                               {m.width - 7, m.height - 9},
                               {m.width / 2, m.height * 3 / 4}}) {
      const uint8_t index = refagent::textmode::TextAgent::pictureColour(m, x, y);
      // Two colours are black and white until the agent's palette came.
      const gdi::ColorRef want = m.colours == 2 && !paletteAsked(f)
                                     ? attributeColour(index ? 15 : 0)
                                     : agentColour(m, index);
      EXPECT_EQ(window.colorAt(x, y), want) << x << "," << y;
    }
  }
}

TEST(TextExchangeGraphics, AKeyLeavesThePictureAndThePromptIsBack) {
  ExchangeFixture f;
  ASSERT_TRUE(f.stepUntil([&] { return f.screenShows(2); }));
  // The agent's "gfx" command switches it to video mode 18.
  f.agent.type("gfx\r");
  const GraphicsMode& m = *graphicsMode(18);
  ASSERT_TRUE(f.stepUntil([&] { return showsAgentPicture(f, m); }, 20000));
  // The character screen is inactive while the picture is shown.
  EXPECT_FALSE(f.screen().active);
  // Q's press, scan 0x10, makes the agent leave the picture; mode 3 and the prompt on row 4 must
  // follow within 200 steps.
  f.session.upstream.append(input::keyRecord('Q', 0x10));
  ASSERT_TRUE(f.stepUntil(
      [&] {
        return f.x().videoMode == 3 && f.screen().hasPlanes() && f.screenShows(3) &&
               f.screenShows(4);
      },
      200))
      << int(f.x().videoMode) << " " << f.screen().hasPlanes() << " ["
      << (f.screen().hasPlanes() ? f.row(3) : "") << "] [" << f.agent.row(3) << "] keys "
      << f.agent.counters().keys.size() << " polls " << f.agent.counters().polls;
  // The text screen coming back also ends the graphics screen.
  EXPECT_FALSE(f.session.textMode.graphics.active);
  EXPECT_EQ(f.row(4).substr(0, 4), "C:\\>");
}

TEST(TextExchangeGraphics, ModesWithoutADescriptionShowTheUnsupportedPage) {
  // These modes have no graphics description: the screen shows the unsupported page, and graphics
  // never becomes active.
  for (const uint8_t mode : {4, 6, 10, 20}) {
    ExchangeFixture f;
    ASSERT_TRUE(f.stepUntil([&] { return f.screenShows(2); }));
    f.agent.setVideoMode(mode);
    ASSERT_TRUE(f.stepUntil([&] { return f.x().videoMode == mode; })) << int(mode);
    EXPECT_TRUE(f.screen().unsupportedMode) << int(mode);
    EXPECT_FALSE(f.session.textMode.graphics.active) << int(mode);
  }
}

TEST(TextExchangeGraphics, PaletteRepliesOfTheWrongSizeAreTracedAndNotApplied) {
  struct Case {
    uint8_t mode;
    size_t replyBytes;
    const char* trace;
  };
  // Mode 19 gets a 50-byte reply and mode 18 a 195-byte one; each is parsed but refused with the
  // quoted trace.
  for (const Case c : {Case{19, 50, "Number of colors is too great 256."},
                       {18, 195, "Received more than 16 colors."}}) {
    ExchangeFixture f;
    // The drawing lock is held across setUpGraphics and applyPalette, as the other readers of the
    // screen state take it.
    std::lock_guard lock(f.session.screen.drawing);
    setUpGraphics(f.session, *graphicsMode(c.mode));
    const auto before = f.session.textMode.graphics.palette;
    // Every byte is 0x3F, so any change to the palette would show up in the comparison.
    std::vector<uint8_t> reply(c.replyBytes, 0x3F);
    const auto parsed = parsePaletteReply(reply);
    ASSERT_TRUE(parsed.has_value());
    applyPalette(f.session, *parsed);
    EXPECT_EQ(f.session.textMode.graphics.palette, before) << int(c.mode);
    ASSERT_FALSE(f.traces.empty());
    EXPECT_EQ(f.traces.back(), c.trace);
  }
  // Short replies are no palette at all.
  EXPECT_FALSE(parsePaletteReply(std::vector<uint8_t>(49, 0)).has_value());
  EXPECT_FALSE(parsePaletteReply(std::vector<uint8_t>(131, 0)).has_value());
}

}  // namespace
}  // namespace zel::remoteview::textmode
