// The player window as an operator uses it: Space on the window plays and
// pauses, the arrow keys and Home/End on the focused time line seek, the
// speed box chosen with the keyboard changes the pace, and Export Picture
// saves the screen shown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QSlider>
#include <QTest>
#include <filesystem>

#include "refagent/scene/desktop_scene.h"
#include "remoteview/recording/player_window.h"
#include "remoteview/recording/screen_keyframe.h"

namespace zel::remoteview::recording {
namespace {

std::vector<uint8_t> sceneRecording() {
  refagent::scene::SceneOptions options;
  options.width = 160;
  options.height = 120;
  options.durationMs = 6000;
  const auto scene = refagent::scene::buildDesktopScene(options);
  std::vector<TimedMessage> messages;
  for (const auto& m : scene.messages)
    messages.push_back({m.atMs, m.body});
  return recordingOfMessages(messages, 1000);
}

std::vector<uint32_t> pixelsOf(ViewSession& s) {
  const auto keyframe = captureKeyframe(s);
  return keyframe.empty() ? std::vector<uint32_t>{} : decodeKeyframe(keyframe)->pixels;
}

TEST(PlayerWindow, KeysOnTheFocusedTimeLineSeekAndSpaceToggles) {
  const std::vector<uint8_t> file = sceneRecording();
  PlayerWindow player(file);
  player.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
  QSlider* timeLine = player.timeLine();
  QTest::mouseClick(timeLine, Qt::LeftButton, {}, QPoint(2, timeLine->height() / 2));
  timeLine->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return timeLine->hasFocus(); }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
  EXPECT_EQ(player.playback().positionMs(), 0u);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_EQ(player.playback().positionMs(), 2000u);
  // The picture after the keys is the picture of playing to that time.
  {
    Playback played(file);
    played.seek(0);
    played.advanceTo(2000);
    EXPECT_TRUE(pixelsOf(player.playback().session()) == pixelsOf(played.session()));
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
  EXPECT_EQ(player.playback().positionMs(), player.playback().durationMs());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);  // back ten seconds, to 0
  EXPECT_EQ(player.playback().positionMs(), 0u);

  // Space plays (from where the time line is) and pauses.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(player.playing());
  EXPECT_EQ(player.playAction()->text(), "Pause");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_FALSE(player.playing());
}

TEST(PlayerWindow, TheSpeedBoxTakesKeysAndPlayingReachesTheEnd) {
  PlayerWindow player(sceneRecording());
  player.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
  QComboBox* speed = player.speedBox();
  speed->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return speed->hasFocus(); }));
  EXPECT_EQ(player.speed(), 1.0);
  for (int i = 0; i < 4; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(player.speed(), 16.0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // no faster than 16x
  EXPECT_EQ(player.speed(), 16.0);
  bool finished = false;
  QObject::connect(&player, &PlayerWindow::finished, [&finished] { finished = true; });
  player.play();
  // Six recorded seconds at 16x; the wait ends with the event, not a time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
  EXPECT_FALSE(player.playing());
  EXPECT_EQ(player.playback().positionMs(), player.playback().durationMs());
  for (int i = 0; i < 6; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_EQ(player.speed(), 0.25);
}

TEST(PlayerWindow, ExportSavesTheScreenShownAsAPng) {
  PlayerWindow player(sceneRecording());
  player.seek(3000);
  const auto dir =
      std::filesystem::temp_directory_path() / ("zel-player-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const QString path = QString::fromStdString((dir / "shown.png").string());
  ASSERT_TRUE(player.exportPicture(path));
  const QImage image(path);
  ASSERT_EQ(image.size(), QSize(160, 120));
  const gdi::Surface* screen = player.playback().picture();
  ASSERT_NE(screen, nullptr);
  const gdi::ColorRef c = screen->colorAt(20, 20);
  EXPECT_EQ(image.pixel(20, 20) | 0xFF000000u,
            qRgb(gdi::redOf(c), gdi::greenOf(c), gdi::blueOf(c)));
  EXPECT_FALSE(player.exportPicture(QString::fromStdString((dir / "no" / "x.png").string())));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zel::remoteview::recording
