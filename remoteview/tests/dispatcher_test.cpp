#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remoteview/tests/view_fixture.h"

namespace zel::remoteview {
namespace {

using testing::Bytes;
using testing::ViewFixture;

// Each call of a recording handler: the code, the pass and the order's size.
struct Call {
  uint8_t code;
  Pass pass;
  size_t size;
  friend bool operator==(const Call&, const Call&) = default;
};
std::vector<Call>* g_calls = nullptr;

int64_t record(ViewSession&, const OrderBytes& o, const DrawPass& pass) {
  g_calls->push_back(Call{o.u8(0), pass.pass, o.size()});
  return 0;
}

// A table with the stream orders (container, switch, end) and recording
// handlers for a few drawing orders.
HandlerTable recordingTable() {
  HandlerTable t;
  registerStreamOrders(t);
  for (uint8_t code : {CMD_BITBLT, CMD_FILL_RECT, CMD_SRCCOPY_TO_SLOT, CMD_SCREEN_SIZE,
                       CMD_CACHE_RESET, CMD_DIB_CREATE})
    t.set(code, record);
  return t;
}

class Dispatcher : public ::testing::Test {
 protected:
  Dispatcher() : table_(recordingTable()), fixture_(gdi::Display::trueColor(), &table_) {
    g_calls = &calls_;
  }
  ~Dispatcher() override { g_calls = nullptr; }

  std::vector<uint8_t> codes() const {
    std::vector<uint8_t> out;
    for (const Call& c : calls_) {
      if (out.empty() || out.back() != c.code) out.push_back(c.code);
    }
    return out;
  }

  HandlerTable table_;
  ViewFixture fixture_;
  std::vector<Call> calls_;
};

Bytes bitblt() {
  return Bytes{CMD_BITBLT}.fill(26, 0);
}
Bytes fillRect() {
  return Bytes{CMD_FILL_RECT}.fill(12, 0);
}

TEST_F(Dispatcher, UnknownCodeBelow182EndsTheMessage) {
  fixture_.run(Bytes{}.add(bitblt()).add(Bytes{176, 0, 0}).add(fillRect()));
  EXPECT_EQ(codes(), (std::vector<uint8_t>{CMD_BITBLT}));
  EXPECT_EQ(fixture_.session.stream.invalidOrders, 1);
  EXPECT_TRUE(fixture_.traced("Received invalid command: 176.\tPrevious: 154"));
}

TEST_F(Dispatcher, UnknownCodeFrom182IsSkippedByItsLength) {
  fixture_.run(Bytes{}.add(bitblt()).add(Bytes{196, 10, 0}.fill(7, 0xEE)).add(fillRect()));
  EXPECT_EQ(codes(), (std::vector<uint8_t>{CMD_BITBLT, CMD_FILL_RECT}));
  EXPECT_EQ(fixture_.session.stream.invalidOrders, 1);
}

TEST_F(Dispatcher, PassesRunInTheTableOrder) {
  fixture_.session.screen.resizeWindow(Size{10, 10});
  fixture_.run(Bytes{}
                   .add(bitblt())
                   .add(fillRect())
                   .add(Bytes{CMD_SRCCOPY_TO_SLOT}.fill(14, 0))
                   .add(Bytes{CMD_CACHE_RESET}));
  const std::vector<Call> expected = {
      {CMD_BITBLT, Pass::Window, 27},
      {CMD_BITBLT, Pass::Offscreen, 27},
      {CMD_FILL_RECT, Pass::Offscreen, 13},
      {CMD_FILL_RECT, Pass::Window, 13},
      {CMD_SRCCOPY_TO_SLOT, Pass::Offscreen, 15},
      {CMD_CACHE_RESET, Pass::None, 1},
  };
  EXPECT_EQ(calls_, expected);
}

TEST_F(Dispatcher, SwitchAndEndStopTheMessage) {
  fixture_.run(Bytes{CMD_AGENT_SWITCH}.add(bitblt()));
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(fixture_.session.stream.agentSwitch);
  EXPECT_EQ(fixture_.session.stream.mode.load(), SessionMode::TextMode);

  fixture_.run(Bytes{CMD_SESSION_END}.add(bitblt()));
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(fixture_.session.stream.stop);
  EXPECT_TRUE(fixture_.session.stream.stopAcknowledged);
}

TEST_F(Dispatcher, OrderLongerThanTheMessageRunsAndEnds) {
  // A 191 that claims 40 bytes but has 9: its complete tokens still run.
  fixture_.run(
      Bytes{CMD_COMPRESSED}.u16(40).u8(1).u16(0).u8(CMD_CACHE_RESET).u16(1).u8(CMD_CACHE_RESET));
  EXPECT_EQ(calls_.size(), 3u);
  EXPECT_TRUE(fixture_.traced("Removed too much from buffer"));
}

TEST_F(Dispatcher, OrderWithoutItsFixedFieldsDoesNotRun) {
  fixture_.run(Bytes{}.add(fillRect()).add(Bytes{CMD_BITBLT}.fill(10, 0)));
  EXPECT_EQ(codes(), (std::vector<uint8_t>{CMD_FILL_RECT}));
}

TEST_F(Dispatcher, ContainerOutputIsDispatched) {
  // Tokens spell out two orders 150, then a 154 of 27 bytes built from the
  // dictionary: (0,150) (1,150)... the output is 150 150 150 then 154.
  Bytes data;
  data.u16(0).u8(CMD_CACHE_RESET).u16(1).u8(CMD_CACHE_RESET);
  data.u16(0).u8(CMD_BITBLT);
  for (int i = 0; i < 26; ++i)
    data.u16(0).u8(0);
  fixture_.run(
      Bytes{CMD_COMPRESSED}.u16(uint16_t(4 + data.size())).u8(1).add(data).add(fillRect()));
  EXPECT_EQ(codes(), (std::vector<uint8_t>{CMD_CACHE_RESET, CMD_BITBLT, CMD_FILL_RECT}));
  EXPECT_EQ(calls_.front().size, 1u);
}

TEST_F(Dispatcher, ContainersShareTheirDictionaryUntilReset) {
  fixture_.run(Bytes{CMD_COMPRESSED}.u16(7).u8(1).u16(0).u8(CMD_CACHE_RESET));
  fixture_.run(Bytes{CMD_COMPRESSED}.u16(7).u8(0).u16(1).u8(CMD_CACHE_RESET));
  EXPECT_EQ(calls_.size(), 3u);
  // Reset: entry 1 is gone, the container is dropped, the next order runs.
  fixture_.run(Bytes{CMD_COMPRESSED}.u16(7).u8(1).u16(1).u8(CMD_CACHE_RESET).add(fillRect()));
  EXPECT_EQ(codes(), (std::vector<uint8_t>{CMD_CACHE_RESET, CMD_FILL_RECT}));
}

TEST_F(Dispatcher, ContainerTooLargeIsDroppedWhole) {
  // A string of 2,048 bytes of 150, named 17 times: 34,816 bytes.
  Bytes build;
  for (uint32_t k = 0; k < ContainerDecoder::kMaxString; ++k)
    build.u16(k).u8(CMD_CACHE_RESET);
  // The dictionary is built in pieces that fit (each stays below 32 KB).
  ViewSession& s = fixture_.session;
  s.container = std::make_unique<ContainerDecoder>();
  std::vector<uint8_t> scratch(8 << 20);
  size_t produced = 0;
  ASSERT_EQ(s.container->decode(build.span(), scratch, &produced), ContainerDecoder::Result::Ok);
  Bytes big;
  for (int i = 0; i < 17; ++i)
    big.u16(ContainerDecoder::kMaxString);
  fixture_.run(Bytes{CMD_COMPRESSED}.u16(uint16_t(4 + big.size())).u8(0).add(big).add(fillRect()));
  EXPECT_EQ(codes(), (std::vector<uint8_t>{CMD_FILL_RECT}));
}

TEST_F(Dispatcher, ContainersNestOnlySoDeep) {
  // A container whose output is a container, five levels deep.
  Bytes inner{CMD_CACHE_RESET};
  for (int level = 0; level < 5; ++level) {
    Bytes tokens;
    for (uint8_t b : inner.vec())
      tokens.u16(0).u8(b);
    inner = Bytes{CMD_COMPRESSED}.u16(uint16_t(4 + tokens.size())).u8(1).add(tokens);
  }
  fixture_.run(inner);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(fixture_.traced("nested too deep"));
}

TEST_F(Dispatcher, WindowDrawingIsReportedOncePerBatch) {
  ViewSession& s = fixture_.session;
  s.screen.resizeWindow(Size{100, 100});
  s.screen.noteWindowDrawn(gdi::Rect{1, 2, 3, 4});
  fixture_.run(fillRect());
  ASSERT_EQ(fixture_.host.drawn.size(), 1u);
  EXPECT_EQ(fixture_.host.drawn[0], (gdi::Rect{1, 2, 3, 4}));
}

// The stream orders, and `fill` for the fills.
HandlerTable fillTable(OrderHandler fill) {
  HandlerTable table;
  registerStreamOrders(table);
  table.set(CMD_FILL_RECT, fill);
  return table;
}

Bytes fillBatch(int fills) {
  Bytes batch;
  for (int n = 0; n < fills; ++n)
    batch.add(fillRect());
  return batch;
}

// A long batch of slow fills; the first one has a key typed meanwhile, and
// each records how many messages the agent has been sent when it runs.
std::vector<size_t>* g_sentAtFill = nullptr;
const FeedTransport* g_agent = nullptr;

int64_t slowFill(ViewSession& s, const OrderBytes&, const DrawPass& pass) {
  if (!pass.first) return 0;  // the order's second surface
  if (g_sentAtFill->empty()) {
    const uint8_t key[] = {UP_KEY, 0x41, 0x1E, 0x00};
    std::thread typing([&] { s.upstream.append(key); });
    typing.join();
    // Drawing this order takes a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  g_sentAtFill->push_back(g_agent->sent().size());
  return 0;
}

TEST(DispatcherInput, AKeyTypedDuringALongBatchLeavesBeforeTheBatchEnds) {
  const HandlerTable table = fillTable(slowFill);
  ViewFixture f(gdi::Display::trueColor(), &table);
  std::vector<size_t> sentAtFill;
  g_sentAtFill = &sentAtFill;
  g_agent = &f.transport;
  f.run(fillBatch(64));
  g_sentAtFill = nullptr;
  g_agent = nullptr;
  ASSERT_EQ(sentAtFill.size(), 64u);
  EXPECT_EQ(sentAtFill.front(), 0u);
  EXPECT_EQ(sentAtFill.back(), 1u) << "the key waited for the end of the batch";
  EXPECT_EQ(f.transport.sent().at(0), (std::vector<uint8_t>{UP_KEY, 0x41, 0x1E, 0x00}));
}

// A long batch of fills; while the first one draws, the window asks for the
// drawing mutex (to paint what was drawn); each fill counts itself, and the
// window notes how many fills had run when it got the mutex.
struct PaintDuringBatch {
  ViewSession* session = nullptr;
  std::thread window;
  std::atomic<int> fills{0};
  std::atomic<int> fillsWhenPainted{-1};
};
PaintDuringBatch* g_paint = nullptr;

int64_t fillBesidePaint(ViewSession& s, const OrderBytes&, const DrawPass& pass) {
  if (!pass.first) return 0;
  if (g_paint->fills++ == 0) {
    g_paint->window = std::thread([&s] {
      std::lock_guard painting(s.screen.drawing);
      g_paint->fillsWhenPainted = g_paint->fills.load();
    });
    while (!s.screen.drawing.contended())
      std::this_thread::yield();
    // Drawing this order takes a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}

TEST(DispatcherPaint, TheWindowWaitingToPaintGetsTheDrawingMutexBeforeTheBatchEnds) {
  const HandlerTable table = fillTable(fillBesidePaint);
  ViewFixture f(gdi::Display::trueColor(), &table);
  PaintDuringBatch paint;
  g_paint = &paint;
  f.run(fillBatch(64));
  paint.window.join();
  g_paint = nullptr;
  EXPECT_EQ(paint.fills.load(), 64);
  EXPECT_GE(paint.fillsWhenPainted.load(), 1);
  EXPECT_LT(paint.fillsWhenPainted.load(), 64) << "the paint waited for the end of the batch";
}

}  // namespace
}  // namespace zel::remoteview
