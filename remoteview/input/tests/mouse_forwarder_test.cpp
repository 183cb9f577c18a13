/*
 * Checks the mouse records that reach the session's upstream. Moves made between two clear() calls
 * come out as one record at the last position, and a button press or release ends that coalescing.
 * A click carries the view origin and the scale into remote pixels, while moves outside the remote
 * screen or to the same place are dropped. No records are sent without focus, an active session,
 * upstream room or a nonzero scale.
 */
#include <gtest/gtest.h>

#include "remoteview/input/tests/input_fixture.h"

namespace zel::remoteview::input {
namespace {

using testing::InputFixture;
using testing::mouse;
using testing::Record;

TEST(MouseRecords, ThreeMovesBetweenFlushesGiveOneRecordAtTheLastPosition) {
  InputFixture f;
  f.mice.move({1, 1});  // the first move after focusing only counts
  f.mice.move({10, 10});
  f.mice.move({20, 20});
  f.mice.move({30, 40});
  // The three later moves collapse into one record holding the last position.
  EXPECT_EQ(f.records(), std::vector<Record>{mouse(kMouseMove, 30, 40)});
  f.clear();
  f.mice.move({31, 40});
  // Once the records are cleared, a single new move gives its own record.
  EXPECT_EQ(f.records(), std::vector<Record>{mouse(kMouseMove, 31, 40)});
}

TEST(MouseRecords, AClickAddsTheViewOriginAndMovesFirst) {
  InputFixture f;
  f.session.screen.setViewOrigin(gdi::Point{100, 50});
  f.mice.leftDown({10, 20});
  f.mice.leftUp({10, 20});
  // The origin is added to each coordinate: 10+100 = 110 and 20+50 = 70. A move to that point
  // comes before the button records.
  EXPECT_EQ(f.records(),
            (std::vector<Record>{mouse(kMouseMove, 110, 70), mouse(kMouseLeftDown, 110, 70),
                                 mouse(kMouseLeftUp, 110, 70)}));
}

TEST(MouseRecords, AButtonEndsTheCoalescingOfMoves) {
  InputFixture f;
  f.mice.move({0, 0});
  f.mice.move({5, 5});
  f.mice.rightDown({5, 5});
  f.mice.move({6, 6});
  f.mice.move({7, 7});
  f.mice.rightUp({7, 7});
  // The moves before each button collapse to 5,5 and 7,7. Each one is sent just ahead of its
  // button.
  EXPECT_EQ(f.records(),
            (std::vector<Record>{mouse(kMouseMove, 5, 5), mouse(kMouseRightDown, 5, 5),
                                 mouse(kMouseMove, 7, 7), mouse(kMouseRightUp, 7, 7)}));
}

TEST(MouseRecords, MovesOutsideTheRemoteScreenOrToTheSamePlaceAreDropped) {
  InputFixture f;
  f.session.screen.remote = Size{100, 100};
  f.mice.move({0, 0});
  f.mice.move({150, 20});
  f.mice.move({50, 50});
  f.clear();
  f.mice.move({50, 50});
  // 150,20 lies outside the 100 x 100 screen, and 50,50 repeats the last position, so neither is
  // sent.
  EXPECT_TRUE(f.records().empty());
  f.mice.leftDown({150, 20});  // buttons go wherever they are
  // Only the button record appears here, with no move before it.
  EXPECT_EQ(f.records(), std::vector<Record>{mouse(kMouseLeftDown, 150, 20)});
}

TEST(MouseRecords, NothingWithoutFocusSessionOrRoomOrScale) {
  InputFixture unfocused;
  unfocused.session.screen.focus = false;
  unfocused.mice.leftDown({1, 1});
  unfocused.mice.leftUp({1, 1});
  EXPECT_TRUE(unfocused.records().empty());

  InputFixture idle;
  idle.session.stream.mode = SessionMode::Idle;
  idle.mice.leftUp({1, 1});
  EXPECT_TRUE(idle.records().empty());

  InputFixture blocked;
  blocked.session.screen.mouseBlock = true;
  blocked.mice.leftDown({1, 1});
  EXPECT_TRUE(blocked.records().empty());

  InputFixture full;
  const uint8_t one[] = {UP_BRACKET_END};
  while (full.session.upstream.length() < 2038)
    full.session.upstream.append(one);
  full.mice.leftUp({1, 1});
  // With the upstream at 2038 bytes, the click adds nothing and the length is unchanged.
  EXPECT_EQ(full.session.upstream.length(), 2038u);

  InputFixture zeroScale;
  zeroScale.mice.setScale(0, 8);
  zeroScale.mice.leftUp({1, 1});
  // A zero scale numerator suppresses even button records.
  EXPECT_TRUE(zeroScale.records().empty());
}

TEST(MouseRecords, AScaledViewSendsRemotePixels) {
  InputFixture f;
  f.mice.setScale(4, 16);  // half size across, double size down
  f.mice.leftUp({10, 20});
  // The across value 10 becomes 20 and the down value 20 becomes 10.
  EXPECT_EQ(f.records(), std::vector<Record>{mouse(kMouseLeftUp, 20, 10)});
}

}  // namespace
}  // namespace zel::remoteview::input
