// The player window of a session recording: the recorded screen, Play and
// Pause, the speed (0.25x to 16x), a time line to seek along (the picture
// is made from the last keyframe before the chosen time), the time, the
// last session message, and Export Picture, which saves the screen shown as
// a PNG file.
//
// Keys: Space plays or pauses; on the time line, Left and Right move one
// second, Page Up and Page Down ten, Home and End to either end.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "remoteview/recording/playback.h"

class QAction;
class QComboBox;
class QLabel;
class QSlider;

namespace zel::remoteview::recording {

class PictureView;

class PlayerWindow final : public QMainWindow {
  Q_OBJECT

 public:
  // The window keeps the file's bytes.
  explicit PlayerWindow(std::vector<uint8_t> file, QWidget* parent = nullptr);
  ~PlayerWindow() override;

  Playback& playback() { return *playback_; }
  bool playing() const { return playing_; }
  double speed() const;

  void play();
  void pause();
  void seek(uint32_t ms);
  // Saves the screen shown as a PNG file; false when it cannot be written
  // (or nothing is shown yet).
  bool exportPicture(const QString& path);

  QSlider* timeLine() const { return timeLine_; }
  QComboBox* speedBox() const { return speedBox_; }
  QAction* playAction() const { return playAction_; }

 Q_SIGNALS:
  // Playing reached the end of the recording.
  void finished();

 private:
  void tick();
  void scheduleTick();
  void showPosition();
  void togglePlay();
  void exportAsked();
  uint32_t clockMs() const;

  std::vector<uint8_t> file_;
  std::unique_ptr<Playback> playback_;
  PictureView* picture_ = nullptr;
  QSlider* timeLine_ = nullptr;
  QComboBox* speedBox_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  QLabel* messageLabel_ = nullptr;
  QAction* playAction_ = nullptr;
  QTimer timer_;
  QElapsedTimer clock_;
  uint32_t clockStartMs_ = 0;
  bool playing_ = false;
  bool movingSlider_ = false;
};

}  // namespace zel::remoteview::recording
