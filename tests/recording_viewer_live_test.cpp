// Session recording from the viewer, end to end: the frame with the remote
// view control from its library, the real zelrelay and the reference
// agent's desktop. The operator clicks Record Session on the toolbar, types
// a file name into the dialog, lets the desktop play and clicks Record
// again; the file plays back to the picture the view shows. With automatic
// recording set in the Recording Settings dialog, the next session is
// recorded into the folder by itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/scene_service.h"
#include "remoteview/recording/playback.h"
#include "remoteview/surface/view_geometry.h"
#include "tests/connect_test_support.h"
#include "tests/support/remote_control_registry_test.h"
#include "viewer/command_ids.h"
#include "viewer/command_line.h"
#include "viewer/main_frame.h"
#include "viewer/recording_dialog.h"
#include "viewer/remote_view_host.h"
#include "viewer/session_recording.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
namespace rec = remoteview::recording;
using RecordingViewerLive = zel::testing::RemoteControlRegistryTest;

std::vector<uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Answers the next modal dialog as an operator: `answer` gets the focused
// widget of the dialog once it is up.
void whenModal(std::function<void(QWidget& dialog)> answer) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    answer(*modal);
  });
  timer->start();
}

// The widget of the dialog that has the focus, once the dialog is the
// active window.
QWidget* focused(QWidget& dialog) {
  QWidget* f = QApplication::focusWidget();
  return f != nullptr && dialog.isAncestorOf(f) ? f : &dialog;
}

struct Desktop {
  Desktop() : host(profile()), scene(refagent::scene::buildDesktopScene(options()), 1.0) {
    scene.attach(host.agent().view());
  }
  static refagent::AgentProfile profile() {
    refagent::AgentProfile p;
    p.machineName = "DEMO-DESKTOP";
    p.securityType = 0;
    return p;
  }
  static refagent::scene::SceneOptions options() {
    refagent::scene::SceneOptions o;
    o.width = 320;
    o.height = 240;
    o.durationMs = 3000;
    return o;
  }
  zel::testing::AgentHost host;
  refagent::scene::SceneService scene;
};

std::unique_ptr<viewer::MainFrame> viewerOn(const std::string& address) {
  const viewer::ParsedCommandLine parsed = viewer::parseCommandLine(
      viewer::tokenizeCommandLine("-A" + address + " -c\"Remote Control\""));
  auto frame = std::make_unique<viewer::MainFrame>(parsed.options);
  frame->resize(900, 700);
  frame->show();
  return frame;
}

QWidget* toolbarButton(viewer::MainFrame& frame, int command) {
  auto* toolbar = frame.findChild<QToolBar*>("toolbar");
  return toolbar ? toolbar->widgetForAction(frame.commandAction(command)) : nullptr;
}

TEST_F(RecordingViewerLive, TheRecordCommandWritesARecordingThatPlaysToTheViewsPicture) {
  const fs::path dir = fs::temp_directory_path() / ("zel-viewer-rec-" + std::to_string(getpid()));
  fs::create_directories(dir);
  Desktop desktop;
  auto frame = viewerOn(desktop.host.text());
  QAction* remoteControl = frame->commandAction(viewer::command::kRemoteControl);
  ASSERT_TRUE(QTest::qWaitFor([&] { return remoteControl->isChecked(); }, 60000));

  QAction* record = frame->commandAction(viewer::command::kRecordSession);
  ASSERT_NE(record, nullptr);
  QWidget* button = toolbarButton(*frame, viewer::command::kRecordSession);
  ASSERT_NE(button, nullptr);
  const fs::path file = dir / "by-hand.zelrec";
  whenModal([&file](QWidget& dialog) {
    // A click into the file name box (holding the suggested name), then the
    // name typed over it.
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    dialog.activateWindow();
    (void)QTest::qWaitForWindowActive(&dialog);
    QTest::mouseClick(name, Qt::LeftButton);
    // The box clicked into takes the keys (the offscreen platform does not
    // always move the focus into a dialog that opens over the frame).
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, QString::fromStdString(file.string()));
    // Then Save.
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    QPushButton* save = buttons->button(QDialogButtonBox::Save);
    ASSERT_NE(save, nullptr);
    // (Pressed as a click of the button itself: the offscreen platform
    // delivers no mouse press to a dialog that is not its active window.)
    QTest::keyClick(name, Qt::Key_Return);
    if (dialog.isVisible()) save->click();
  });
  QTest::mouseClick(button, Qt::LeftButton);

  ASSERT_TRUE(record->isChecked());
  EXPECT_TRUE(frame->recording()->recording());
  EXPECT_EQ(frame->recording()->file(), file.string());

  ASSERT_TRUE(desktop.scene.waitFinished(std::chrono::seconds(30)));
  QTest::qWait(300);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(record->isChecked());

  // The view's picture, painted from its offscreen bitmap.
  QWidget* view = frame->remoteViewHost()->focusProxy()->focusProxy();
  ASSERT_NE(view, nullptr);
  const remoteview::Size remote{320, 240};
  const gdi::Rect client =
      remoteview::clientRect({view->width(), view->height()}, true, false, remote, remote);
  const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);

  const std::vector<uint8_t> bytes = readAll(file);
  rec::Playback playback(bytes);
  ASSERT_EQ(playback.index().end, rec::ReadEnd::Closed);
  ASSERT_FALSE(playback.index().keyframes.empty());
  playback.seek(0);
  playback.advanceTo(playback.durationMs());
  const gdi::Surface* played = playback.picture();
  ASSERT_NE(played, nullptr);
  int differing = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const gdi::ColorRef c = played->colorAt(x, y);
      differing += (shown.pixel(client.left + x, client.top + y) | 0xFF000000u) !=
                   qRgb(gdi::redOf(c), gdi::greenOf(c), gdi::blueOf(c));
    }
  }
  EXPECT_EQ(differing, 0);
  frame->close();
  fs::remove_all(dir);
}

TEST_F(RecordingViewerLive, EverySessionIsRecordedIntoTheFolderOnceSet) {
  const fs::path dir = fs::temp_directory_path() / ("zel-viewer-auto-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    // The options, set in their dialog by an operator.
    viewer::MainFrame frame(viewer::StartupOptions{});
    frame.show();
    whenModal([&dir](QWidget& dialog) {
      auto* settings = qobject_cast<viewer::RecordingDialog*>(&dialog);
      ASSERT_NE(settings, nullptr);
      dialog.activateWindow();
      (void)QTest::qWaitForWindowActive(&dialog);
      QTest::mouseClick(settings->everySessionBox(), Qt::LeftButton, {},
                        QPoint(4, settings->everySessionBox()->height() / 2));
      QTest::mouseClick(settings->folderEdit(), Qt::LeftButton);
      QTest::keyClick(focused(dialog), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(focused(dialog), QString::fromStdString(dir.string()));
      QTest::keyClick(focused(dialog), Qt::Key_Return);
    });
    frame.commandAction(viewer::command::kRecordingSettings)->trigger();
    EXPECT_TRUE(frame.recording()->options().recordEverySession);
    EXPECT_EQ(frame.recording()->options().folder, dir.string());
    frame.close();
  }
  Desktop desktop;
  auto frame = viewerOn(desktop.host.text());
  QAction* record = frame->commandAction(viewer::command::kRecordSession);
  ASSERT_TRUE(QTest::qWaitFor([&] { return record->isChecked(); }, 60000));
  ASSERT_TRUE(desktop.scene.waitFinished(std::chrono::seconds(30)));
  const std::string file = frame->recording()->file();
  EXPECT_EQ(fs::path(file).parent_path(), dir);
  frame->commandAction(viewer::command::kRemoteControl)->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !record->isChecked(); }, 20000));
  const std::vector<uint8_t> bytes = readAll(file);
  const rec::RecordingIndex index = rec::readRecording(bytes);
  EXPECT_EQ(index.end, rec::ReadEnd::Closed);
  EXPECT_FALSE(index.records.empty());
  frame->close();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zel
