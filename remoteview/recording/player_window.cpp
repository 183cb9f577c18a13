/*
 * Shows a Playback in a main window and drives it from a clock. clockMs is the position at which
 * the clock was last based plus the elapsed wall time times the chosen speed, capped at the
 * duration. While playing, a single-shot timer calls tick, which advances the playback to that
 * time, redraws, and schedules the next tick for when the next record falls due, at most 100 ms
 * apart. play, seek and a speed change rebase the clock. showPosition copies the session's screen
 * under its drawing lock, and it moves the time line with movingSlider_ set so that the slider's
 * change does not seek again.
 */
#include "remoteview/recording/player_window.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <mutex>

#include "remoteview/window/qt_pictures.h"

namespace zel::remoteview::recording {
namespace {

// The speed box's item i is kSpeeds[i], so index kNormalSpeed = 2 is 1x.
constexpr double kSpeeds[] = {0.25, 0.5, 1, 2, 4, 8, 16};
constexpr int kNormalSpeed = 2;
// The time shown moves at least this often while playing.
constexpr int kLongestTickMs = 100;

// Hours are unpadded, while minutes and seconds take two digits: 3 725 400 ms is 3725 s, shown as
// "1:02:05".
QString timeText(uint32_t ms) {
  const uint32_t s = ms / 1000;
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600)
      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// The recorded screen, at 1:1.
class PictureView final : public QWidget {
 public:
  // The fixed size keeps the picture at 1:1 inside the scroll area, and a null image gives a 1×1
  // widget.
  void show(QImage image) {
    image_ = std::move(image);
    setFixedSize(image_.isNull() ? QSize(1, 1) : image_.size());
    update();
  }
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (!image_.isNull()) painter.drawImage(0, 0, image_);
  }

 private:
  QImage image_;
};

// file_ is declared before playback_, so it is filled first, and the Playback's span refers to the
// bytes the window keeps. Members are destroyed in reverse order, so playback_ goes before those
// bytes.
PlayerWindow::PlayerWindow(std::vector<uint8_t> file, QWidget* parent)
    : QMainWindow(parent), file_(std::move(file)), playback_(std::make_unique<Playback>(file_)) {
  picture_ = new PictureView;
  auto* scroll = new QScrollArea;
  scroll->setWidget(picture_);
  scroll->setAlignment(Qt::AlignCenter);
  scroll->setFocusPolicy(Qt::NoFocus);
  setCentralWidget(scroll);

  QToolBar* bar = addToolBar(tr("Player"));
  bar->setObjectName(QStringLiteral("playerBar"));
  playAction_ = bar->addAction(tr("Play"), this, &PlayerWindow::togglePlay);
  playAction_->setShortcut(QKeySequence(Qt::Key_Space));
  playAction_->setShortcutContext(Qt::WindowShortcut);
  speedBox_ = new QComboBox;
  speedBox_->setAccessibleName(tr("Speed"));
  for (double s : kSpeeds)
    speedBox_->addItem(QStringLiteral("%1x").arg(s));
  speedBox_->setCurrentIndex(kNormalSpeed);
  bar->addWidget(speedBox_);
  timeLine_ = new QSlider(Qt::Horizontal);
  timeLine_->setAccessibleName(tr("Time line"));
  // The slider takes int values, so longer durations are capped at INT32_MAX. One step is 1 s and
  // one page is 10 s.
  timeLine_->setRange(0, int(std::min<uint32_t>(playback_->durationMs(), INT32_MAX)));
  timeLine_->setSingleStep(1000);
  timeLine_->setPageStep(10000);
  timeLine_->setFocusPolicy(Qt::StrongFocus);
  bar->addWidget(timeLine_);
  timeLabel_ = new QLabel;
  bar->addWidget(timeLabel_);
  QAction* exportAction = bar->addAction(tr("Export Picture..."), this, &PlayerWindow::exportAsked);
  exportAction->setShortcut(QKeySequence::Save);
  messageLabel_ = new QLabel;
  statusBar()->addWidget(messageLabel_, 1);
  if (playback_->index().end != ReadEnd::Closed) {
    statusBar()->addPermanentWidget(
        new QLabel(tr("The recording is %1.")
                       .arg(QString::fromUtf8(readEndText(playback_->index().end).data()))));
  }

  connect(speedBox_, &QComboBox::currentIndexChanged, this, [this] {
    // The clock goes on from where it is at the new speed.
    if (!playing_) return;
    clockStartMs_ = clockMs();
    clock_.restart();
    scheduleTick();
  });
  // Only the user's moves seek; showPosition sets the value with movingSlider_ raised.
  connect(timeLine_, &QSlider::valueChanged, this, [this](int value) {
    if (!movingSlider_) seek(uint32_t(value));
  });
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &PlayerWindow::tick);
  resize(1040, 820);
  // Shows the first picture and sets the labels; nothing is playing yet, so no timer starts.
  seek(0);
}

PlayerWindow::~PlayerWindow() = default;

// The clamp maps an index of -1 (no selection) to the first speed.
double PlayerWindow::speed() const {
  return kSpeeds[std::clamp(speedBox_->currentIndex(), 0, int(std::size(kSpeeds)) - 1)];
}

uint32_t PlayerWindow::clockMs() const {
  // With clockStartMs_ 10 000 and 2 000 ms elapsed at 4x, this gives 18 000, capped at the
  // duration.
  const double ms = double(clockStartMs_) + double(clock_.elapsed()) * speed();
  return uint32_t(std::min<double>(ms, playback_->durationMs()));
}

void PlayerWindow::play() {
  if (playing_) return;
  // Playing from the end starts over from the beginning.
  if (playback_->positionMs() >= playback_->durationMs()) seek(0);
  playing_ = true;
  playAction_->setText(tr("Pause"));
  clockStartMs_ = playback_->positionMs();
  clock_.start();
  tick();
}

void PlayerWindow::pause() {
  if (!playing_) return;
  playing_ = false;
  timer_.stop();
  playAction_->setText(tr("Play"));
}

void PlayerWindow::togglePlay() {
  playing_ ? pause() : play();
}

void PlayerWindow::seek(uint32_t ms) {
  playback_->seek(std::min(ms, playback_->durationMs()));
  if (playing_) {
    clockStartMs_ = playback_->positionMs();
    clock_.restart();
    scheduleTick();
  }
  showPosition();
}

void PlayerWindow::tick() {
  if (!playing_) return;
  const uint32_t now = clockMs();
  playback_->advanceTo(now);
  showPosition();
  if (now >= playback_->durationMs()) {
    pause();
    Q_EMIT finished();
    return;
  }
  scheduleTick();
}

void PlayerWindow::scheduleTick() {
  // Until the next record is due at this speed, or the time shown is to move.
  const uint32_t now = clockMs();
  const uint32_t next = playback_->nextRecordMs().value_or(playback_->durationMs());
  // The wait is in wall time: the next record at 5000 with now at 4000 and speed 4 gives 250 ms,
  // clamped to 100. A record already due gives 0, which is raised to 1 ms.
  const double wait = next > now ? double(next - now) / speed() : 0;
  timer_.start(int(std::clamp<double>(wait, 1, kLongestTickMs)));
}

void PlayerWindow::showPosition() {
  {
    ViewSession& session = playback_->session();
    std::lock_guard lock(session.screen.drawing);
    const gdi::Surface* screen = session.screen.offscreen();
    picture_->show(screen ? imageOf(*screen, screen->bounds()) : QImage());
  }
  movingSlider_ = true;
  timeLine_->setValue(int(std::min<uint32_t>(playback_->positionMs(), INT32_MAX)));
  movingSlider_ = false;
  timeLabel_->setText(timeText(playback_->positionMs()) + QStringLiteral(" / ") +
                      timeText(playback_->durationMs()));
  messageLabel_->setText(QString::fromStdString(playback_->lastMessage()));
}

bool PlayerWindow::exportPicture(const QString& path) {
  return !picture_->image().isNull() && picture_->image().save(path, "PNG");
}

void PlayerWindow::exportAsked() {
  const QString path = QFileDialog::getSaveFileName(this, tr("Export Picture"), QString(),
                                                    tr("PNG pictures (*.png)"));
  if (path.isEmpty()) return;
  if (!exportPicture(path)) {
    QMessageBox::warning(this, windowTitle(), tr("The picture cannot be saved as %1.").arg(path));
  }
}

}  // namespace zel::remoteview::recording
