#include "remoteview/window/screen_window.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <chrono>
#include <mutex>

#include "gdi/blit.h"
#include "gdi/rop3.h"
#include "platform/system/tick_count.h"
#include "remoteview/session/send_buffer.h"
#include "remoteview/session/view_session.h"
#include "remoteview/session/view_texts.h"
#include "remoteview/surface/view_geometry.h"
#include "remoteview/textmode/text_screen.h"
#include "remoteview/window/frame_pictures.h"
#include "remoteview/window/qt_pictures.h"

namespace zel::remoteview {
namespace {

constexpr auto kPaintWait = std::chrono::milliseconds(50);
constexpr int kFramePeriodMs = 75;
constexpr int kAutoscrollPeriodMs = 100;
constexpr int kRepaintRetryMs = 20;
const QColor kStatusBlue(33, 32, 255);

Size sizeOf(const QSize& s) {
  return Size{s.width(), s.height()};
}

void appendRefresh(ViewSession& s, const gdi::Rect& r) {
  appendRefreshRect(s.upstream, r.left, r.top, r.right, r.bottom);
}

}  // namespace

// Queues what the session thread says to the window's thread. A call queued
// for a window that is gone is dropped with it.
class ScreenWindow::Host final : public ViewHost {
 public:
  explicit Host(ScreenWindow* window) : window_(window) {}

  void post(WindowMessage message, intptr_t wParam, intptr_t lParam) override {
    queue([message, wParam, lParam](ScreenWindow& w) { w.handleMessage(message, wParam, lParam); });
  }
  void windowDrawn(const gdi::Rect& r) override {
    queue([r](ScreenWindow& w) {
      gdi::Rect shown = r;
      if (w.session_) {
        ScreenState& s = w.session_->screen;
        std::lock_guard lock(s.drawing);
        // At 1:1 window pixels are the session's own.
        if (!s.scale.unit()) {
          shown = remoteToWindowRect(r.offset(s.origin.x, s.origin.y), s.viewOrigin, s.scale);
        }
      }
      w.update(QRect(w.client_.left() + shown.left, w.client_.top() + shown.top, int(shown.width()),
                     int(shown.height())));
    });
  }
  void cursorChanged(std::shared_ptr<const CursorShape> shape) override {
    queue([shape](ScreenWindow& w) {
      w.remoteCursor_ = shape;
      w.applyCursor();
    });
  }
  void movePointer(gdi::Point p) override {
    queue([p](ScreenWindow& w) {
      w.syntheticMove_ = QPoint(p.x, p.y);
      QCursor::setPos(p.x, p.y);
    });
  }
  void showStatus(const std::string& text) override {
    const QString t = QString::fromStdString(text);
    queue([t](ScreenWindow& w) { w.setStatus(t, true); });
  }
  void restoreMaximized() override {
    queue([](ScreenWindow& w) { w.window()->showMaximized(); });
  }

 private:
  template <typename F>
  void queue(F work) {
    ScreenWindow* w = window_;
    QMetaObject::invokeMethod(
        w, [w, work] { work(*w); }, Qt::QueuedConnection);
  }
  ScreenWindow* window_;
};

ScreenWindow::ScreenWindow(QWidget* parent) : QWidget(parent), host_(std::make_unique<Host>(this)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  frameTimer_.setInterval(kFramePeriodMs);
  QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] {
    ++frameCounter_;
    update(QRegion(client_.adjusted(-kFrameBand, -kFrameBand, kFrameBand, kFrameBand)) -
           QRegion(client_));
  });
  frameTimer_.start();
  autoscrollTimer_.setInterval(kAutoscrollPeriodMs);
  QObject::connect(&autoscrollTimer_, &QTimer::timeout, this, [this] { autoscrollStep(); });
  for (QScrollBar** bar : {&horizontal_, &vertical_}) {
    const Qt::Orientation orientation = bar == &horizontal_ ? Qt::Horizontal : Qt::Vertical;
    *bar = new QScrollBar(orientation, this);
    (*bar)->setFocusPolicy(Qt::NoFocus);
    (*bar)->setCursor(Qt::ArrowCursor);
    (*bar)->hide();
    QObject::connect(*bar, &QScrollBar::valueChanged, this,
                     [this, orientation](int value) { scrollTo(orientation, value); });
  }
  updateClientArea();
}

ScreenWindow::~ScreenWindow() = default;

ViewHost& ScreenWindow::host() {
  return *host_;
}

void ScreenWindow::attachSession(ViewSession* session) {
  closeNotice();
  session_ = session;
  remoteCursor_.reset();
  if (session_) {
    std::lock_guard lock(session_->screen.drawing);
    session_->screen.focus = hasFocus();
    session_->screen.viewActive = hasFocus();
  }
  updateClientArea();
  applyCursor();
  update();
}

void ScreenWindow::setScaleMode(int32_t mode) {
  const int32_t known = knownScaleMode(mode) ? mode : kScaleOneToOne;
  if (known == scaleMode_) return;
  scaleMode_ = known;
  updateClientArea();
}

void ScreenWindow::setStatus(const QString& text, bool visible) {
  status_ = text;
  statusVisible_ = visible;
  update();
}

void ScreenWindow::updateClientArea() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const Size local = screen ? sizeOf(screen->size()) : Size{1920, 1080};
  if (!session_) {
    placeScrollBars(Size{}, true);
    const gdi::Rect r = clientRect(sizeOf(size()), false, false, {}, local);
    client_ = QRect(r.left, r.top, int(r.width()), int(r.height()));
    update();
    return;
  }
  ScreenState& s = session_->screen;
  std::unique_lock lock(s.drawing);
  s.localScreen = local;
  // Character screens and windows without an offscreen bitmap are shown at
  // 1:1: only the offscreen bitmap can be scaled.
  const bool text = session_->stream.mode.load() == SessionMode::TextMode || s.textModeScreen;
  const bool scalable = s.offscreenDc && !text;
  const int32_t band = 2 * kFrameBand;
  s.scale = scalable ? scaleFor(scaleMode_, Size{width() - band, height() - band}, s.remote,
                                devicePixelRatioF())
                     : ViewScale{};
  const Size view = s.viewSize();
  const bool fitsWhole = s.superMaximized && view == local;
  const QSize room = placeScrollBars(view, fitsWhole);
  const gdi::Rect r = clientRect(sizeOf(room), true, s.superMaximized, view, local);
  client_ = QRect(r.left, r.top, int(r.width()), int(r.height()));
  const Size clientSize{int32_t(r.width()), int32_t(r.height())};
  // The session's window in remote pixels: what the scaled client shows.
  const Size remoteClient =
      s.scale.unit() ? clientSize
                     : Size{std::min(s.remote.width, toRemoteCeil(clientSize.width, s.scale.x)),
                            std::min(s.remote.height, toRemoteCeil(clientSize.height, s.scale.y))};
  if (!(remoteClient == s.client) || !s.windowDc) s.resizeWindow(remoteClient);
  s.setViewOrigin(centredOrigin(clientSize, view));
  if (!s.superMaximized) {
    const QPoint at = mapToGlobal(client_.topLeft());
    s.windowScreenPos = gdi::Point{at.x(), at.y()};
  }
  s.maximizedPlacement = window()->isMaximized();
  lock.unlock();
  syncScrollBars();
  update();
}

QSize ScreenWindow::placeScrollBars(Size remote, bool fitsWhole) {
  QSize room = size();
  bool wide = false;
  bool tall = false;
  if (!fitsWhole && remote.width > 0 && remote.height > 0) {
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int band = 2 * kFrameBand;
    // A bar in one direction takes room from the other: decide twice.
    for (int pass = 0; pass < 2; ++pass) {
      wide = remote.width > room.width() - band;
      tall = remote.height > room.height() - band;
      room = size() - QSize(tall ? extent : 0, wide ? extent : 0);
    }
    if (wide) {
      horizontal_->setGeometry(0, room.height(), room.width(), size().height() - room.height());
    }
    if (tall) {
      vertical_->setGeometry(room.width(), 0, size().width() - room.width(), room.height());
    }
  }
  horizontal_->setVisible(wide);
  vertical_->setVisible(tall);
  return room;
}

void ScreenWindow::syncScrollBars() {
  if (!session_) return;
  gdi::Point origin;
  const Size client = sizeOf(client_.size());
  Size remote;
  {
    std::lock_guard lock(session_->screen.drawing);
    origin = session_->screen.viewOrigin;
    remote = session_->screen.viewSize();
  }
  syncingBars_ = true;
  auto set = [](QScrollBar* bar, int32_t position, int32_t shown, int32_t whole) {
    bar->setRange(0, std::max(0, whole - shown));
    bar->setPageStep(std::max(1, shown));
    bar->setSingleStep(std::max(1, shown / 20));
    bar->setValue(std::max(0, position));
  };
  set(horizontal_, origin.x, client.width, remote.width);
  set(vertical_, origin.y, client.height, remote.height);
  syncingBars_ = false;
}

void ScreenWindow::scrollTo(Qt::Orientation orientation, int value) {
  if (syncingBars_ || !session_) return;
  {
    ScreenState& s = session_->screen;
    std::lock_guard lock(s.drawing);
    const Size view = s.viewSize();
    gdi::Point origin = s.viewOrigin;
    if (orientation == Qt::Horizontal) {
      if (view.width <= client_.width()) return;
      origin.x = std::clamp<int32_t>(value, 0, view.width - client_.width());
    } else {
      if (view.height <= client_.height()) return;
      origin.y = std::clamp<int32_t>(value, 0, view.height - client_.height());
    }
    s.setViewOrigin(origin);
  }
  update();
}

void ScreenWindow::resizeEvent(QResizeEvent*) {
  updateClientArea();
}

void ScreenWindow::moveEvent(QMoveEvent*) {
  if (!session_) return;
  std::lock_guard lock(session_->screen.drawing);
  if (session_->screen.superMaximized) return;
  const QPoint at = mapToGlobal(client_.topLeft());
  session_->screen.windowScreenPos = gdi::Point{at.x(), at.y()};
}

void ScreenWindow::paintFrame(QPainter& p) {
  const QRect band = client_.adjusted(-kFrameBand, -kFrameBand, kFrameBand, kFrameBand);
  ScrollEdges edges;
  bool active = hasFocus();
  if (session_) {
    std::unique_lock lock(session_->screen.drawing, std::defer_lock);
    if (lock.try_lock_for(kPaintWait)) {
      const ScreenState& s = session_->screen;
      edges = scrollEdges(s.viewOrigin, sizeOf(client_.size()), s.viewSize());
    }
  } else {
    active = false;
  }
  const FramePattern base = active ? FramePattern::Active : FramePattern::Idle;
  const QPoint shift(frameCounter_ % 8, frameCounter_ % 8);
  auto side = [&](const QRect& r, bool more, FramePattern edge) {
    if (r.isEmpty()) return;
    p.setBrushOrigin(shift);
    p.fillRect(r, QBrush(QPixmap::fromImage(framePattern(more ? edge : base))));
  };
  side(QRect(band.left(), band.top(), band.width(), kFrameBand), edges.top, FramePattern::Top);
  side(QRect(band.left(), client_.bottom() + 1, band.width(), kFrameBand), edges.bottom,
       FramePattern::Bottom);
  side(QRect(band.left(), client_.top(), kFrameBand, client_.height()), edges.left,
       FramePattern::Left);
  side(QRect(client_.right() + 1, client_.top(), kFrameBand, client_.height()), edges.right,
       FramePattern::Right);
  p.setBrushOrigin(0, 0);
  p.setPen(palette().color(QPalette::WindowText));
  p.setBrush(Qt::NoBrush);
  p.drawRect(band.adjusted(-1, -1, 0, 0));
}

void ScreenWindow::paintPicture(QPainter& p, const QRegion& region) {
  ScreenState& s = session_->screen;
  std::unique_lock lock(s.drawing, std::defer_lock);
  if (!lock.try_lock_for(kPaintWait)) {
    // A long batch holds the picture: paint it a little later.
    const QRegion later = region;
    QTimer::singleShot(kRepaintRetryMs, this, [this, later] { update(later); });
    return;
  }
  if (!s.windowDc) return;
  // A character screen is painted from its cells.
  const bool text = session_->stream.mode.load() == SessionMode::TextMode || s.textModeScreen;
  if (!s.scale.unit() && s.offscreenDc && !text) {
    paintScaled(p, region);
    return;
  }
  for (const QRect& widgetRect : region) {
    const QRect c = widgetRect.translated(-client_.topLeft());
    const gdi::Rect r{c.left(), c.top(), c.right() + 1, c.bottom() + 1};
    if (text) {
      textmode::repaintText(*session_, r);
    } else if (s.offscreenDc) {
      gdi::bitBlt(*s.windowDc, r.left, r.top, int32_t(r.width()), int32_t(r.height()),
                  s.offscreenDc.get(), r.left + s.origin.x, r.top + s.origin.y, gdi::kSrcCopy);
    } else {
      appendRefresh(*session_, r.offset(s.origin.x, s.origin.y));
    }
    const QImage image = borrowedImageOf(s.windowDc->surface(), r);
    if (!image.isNull()) p.drawImage(widgetRect.topLeft(), image);
  }
}

void ScreenWindow::paintScaled(QPainter& p, const QRegion& region) {
  ScreenState& s = session_->screen;
  const QImage picture =
      borrowedImageOf(s.offscreenDc->surface(), gdi::Rect{0, 0, s.remote.width, s.remote.height});
  if (picture.isNull()) return;
  // The whole scaled picture placed at the view origin, clipped to what is
  // to be painted: the painter reads only the bitmap's own pixels.
  const QRectF target(client_.left() - s.viewOrigin.x, client_.top() - s.viewOrigin.y,
                      double(s.remote.width) * s.scale.x.view / s.scale.x.remote,
                      double(s.remote.height) * s.scale.y.view / s.scale.y.remote);
  p.save();
  p.setClipRegion(region);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, picture, QRectF(picture.rect()));
  p.restore();
}

void ScreenWindow::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect band = client_.adjusted(-kFrameBand, -kFrameBand, kFrameBand, kFrameBand);
  const QPixmap tile = QPixmap::fromImage(backgroundTile());
  for (const QRect& r : event->region() - QRegion(band))
    p.drawTiledPixmap(r, tile, r.topLeft());
  paintFrame(p);
  const QRegion picture = event->region() & QRegion(client_);
  const bool drawing = session_ && session_->stream.mode.load() != SessionMode::Idle;
  if (drawing) {
    paintPicture(p, picture);
  } else {
    for (const QRect& r : picture)
      p.drawTiledPixmap(r, tile, r.topLeft());
  }
  if (!session_ && statusVisible_ && !status_.isEmpty()) {
    const QFontMetrics metrics(font());
    QRect box = metrics.boundingRect(status_).adjusted(-6, -3, 6, 3);
    box.moveCenter(client_.center());
    p.fillRect(box, kStatusBlue);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, status_);
  }
}

void ScreenWindow::applyCursor() {
  if (dragging_) {
    setCursor(windowCursor(WindowCursor::Drag));
  } else if (autoscrolling_) {
    return;  // the scroll cursor stays until the pointer leaves the zone
  } else if (session_) {
    setCursor(cursorFor(remoteCursor_.get()));
  } else {
    unsetCursor();
  }
}

void ScreenWindow::startDrag() {
  if (!session_) return;
  setFocus();
  grabMouse();
  dragging_ = true;
  dragButtonDown_ = false;
  applyCursor();
}

void ScreenWindow::endDrag() {
  if (!dragging_) return;
  dragging_ = false;
  dragButtonDown_ = false;
  releaseMouse();
  applyCursor();
  update();
}

void ScreenWindow::mousePressEvent(QMouseEvent* event) {
  if (session_) session_->screen.lastLocalInputTick = system::tickCount();
  if (dragging_ && event->button() == Qt::LeftButton && session_) {
    dragButtonDown_ = true;
    dragStartPointer_ = event->globalPosition().toPoint();
    std::lock_guard lock(session_->screen.drawing);
    dragStartOrigin_ = QPoint(session_->screen.viewOrigin.x, session_->screen.viewOrigin.y);
  }
}

void ScreenWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_ && event->button() == Qt::LeftButton) endDrag();
}

void ScreenWindow::mouseMoveEvent(QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  const bool synthetic = global == syntheticMove_;
  syntheticMove_ = QPoint(-1, -1);
  if (!session_) return;
  ScreenState& s = session_->screen;
  s.pointerOverClient = client_.contains(event->position().toPoint());
  if (!synthetic) s.lastLocalInputTick = system::tickCount();
  if (dragging_ && dragButtonDown_) {
    {
      std::lock_guard lock(s.drawing);
      s.setViewOrigin(dragOrigin(gdi::Point{dragStartOrigin_.x(), dragStartOrigin_.y()},
                                 gdi::Point{dragStartPointer_.x(), dragStartPointer_.y()},
                                 gdi::Point{global.x(), global.y()}, sizeOf(client_.size()),
                                 s.viewSize()));
    }
    syncScrollBars();
    update();
    return;
  }
  if (hasFocus()) autoscrollCheck(event->position().toPoint());
}

void ScreenWindow::autoscrollCheck(QPoint widgetPos) {
  if (!autoscrollEnabled_ || !session_) return;
  ScreenState& s = session_->screen;
  AutoscrollStep step;
  {
    std::lock_guard lock(s.drawing);
    const QPoint at = widgetPos - client_.topLeft();
    step = zel::remoteview::autoscrollStep(gdi::Point{at.x(), at.y()}, s.viewOrigin,
                                           sizeOf(client_.size()), s.viewSize());
  }
  if (step.inZone && !autoscrollTimer_.isActive()) {
    autoscrollTimer_.start();
  } else if (!step.inZone && autoscrollTimer_.isActive()) {
    autoscrollTimer_.stop();
    autoscrolling_ = false;
    applyCursor();
  }
}

void ScreenWindow::autoscrollStep() {
  if (!session_) {
    autoscrollTimer_.stop();
    return;
  }
  ScreenState& s = session_->screen;
  const QPoint at = mapFromGlobal(QCursor::pos()) - client_.topLeft();
  AutoscrollStep step;
  {
    std::lock_guard lock(s.drawing);
    step = zel::remoteview::autoscrollStep(gdi::Point{at.x(), at.y()}, s.viewOrigin,
                                           sizeOf(client_.size()), s.viewSize());
    if (step.inZone) s.setViewOrigin(step.origin);
  }
  if (!step.inZone) {
    autoscrollTimer_.stop();
    autoscrolling_ = false;
    applyCursor();
    return;
  }
  autoscrolling_ = true;
  setCursor(windowCursor(WindowCursor(int(step.cursor))));
  syncScrollBars();
  update();
}

void ScreenWindow::focusInEvent(QFocusEvent*) {
  if (session_) {
    session_->screen.focus = true;
    session_->screen.viewActive = true;
  }
  update();
}

void ScreenWindow::focusOutEvent(QFocusEvent*) {
  if (session_) {
    session_->screen.focus = false;
    session_->screen.viewActive = false;
  }
  update();
}

void ScreenWindow::leaveEvent(QEvent*) {
  if (session_) session_->screen.pointerOverClient = false;
}

void ScreenWindow::showNotice(const QString& text) {
  if (!session_ || session_->screen.noticeDisplayMs == 0) return;
  if (!notice_) {
    notice_ = new QLabel(this);
    notice_->setFrameStyle(QFrame::Box | QFrame::Plain);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setAutoFillBackground(true);
  } else {
    notice_->hide();
  }
  notice_->setText(text);
  const QFontMetrics m(notice_->font());
  const int border = notice_->frameWidth();
  const int width = m.horizontalAdvance(text) + 2 * (m.averageCharWidth() + border);
  const int height = m.height() + 3 * m.leading() + 2 * border;
  QRect box(0, 0, width, height);
  box.moveCenter(client_.center());
  notice_->setGeometry(box);
  notice_->show();
  notice_->raise();
  session_->screen.noticeShownAt = system::tickCount();
  session_->screen.noticeShown = true;
}

void ScreenWindow::closeNotice() {
  delete notice_;
  if (session_) session_->screen.noticeShown = false;
}

void ScreenWindow::refreshScreen() {
  if (!session_) return;
  showNotice(
      QString::fromUtf8(viewText(kTextRefreshing).data(), int(viewText(kTextRefreshing).size())));
  Size remote;
  {
    std::lock_guard lock(session_->screen.drawing);
    remote = session_->screen.remote;
  }
  appendRefresh(*session_, gdi::Rect{0, 0, remote.width, remote.height});
}

bool ScreenWindow::superMaximized() const {
  if (!session_) return false;
  std::lock_guard lock(session_->screen.drawing);
  return session_->screen.superMaximized;
}

void ScreenWindow::toggleSuperMaximize(intptr_t wParam) {
  if (!session_) return;
  bool on = false;
  {
    std::lock_guard lock(session_->screen.drawing);
    ScreenState& s = session_->screen;
    if (wParam == -1) {
      if (!s.superMaximized) return;
      s.superMaximized = false;
    } else {
      s.superMaximized = !s.superMaximized;
    }
    on = s.superMaximized;
    if (on) s.windowScreenPos = gdi::Point{0, 0};
  }
  if (onSuperMaximize) onSuperMaximize(on);
  updateClientArea();
}

intptr_t ScreenWindow::hostCommand(intptr_t sub, intptr_t lParam) {
  if (!session_) return 0;
  ScreenState& s = session_->screen;
  switch (sub) {
    case 1: {
      std::lock_guard lock(s.drawing);
      return (intptr_t(s.remote.height) << 16) | (s.remote.width & 0xFFFF);
    }
    case 2: {
      {
        std::lock_guard lock(s.drawing);
        s.setViewOrigin(gdi::Point{int16_t(lParam & 0xFFFF), int16_t((lParam >> 16) & 0xFFFF)});
      }
      syncScrollBars();
      update();
      return 0;
    }
    case 5: {
      std::lock_guard lock(s.drawing);
      return reinterpret_cast<intptr_t>(s.offscreenDc.get());
    }
    case 6: {
      std::lock_guard lock(s.drawing);
      s.windowScreenPos = gdi::Point{int16_t(lParam & 0xFFFF), int16_t((lParam >> 16) & 0xFFFF)};
      s.maximizedPlacement = window()->isMaximized();
      return 0;
    }
    case kHostRecalculateFrame:
      updateClientArea();
      return 0;
    default:
      return 0;  // 3 and 4, the refresh bracket, belong to the control
  }
}

void ScreenWindow::handleMessage(WindowMessage message, intptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WindowMessage::SuperMaximize:
      toggleSuperMaximize(wParam);
      break;
    case WindowMessage::CloseNotice:
      closeNotice();
      break;
    case WindowMessage::HostCommand:
      hostCommand(wParam, lParam);
      break;
    default:
      if (onControlMessage) onControlMessage(message, wParam);
      break;
  }
}

}  // namespace zel::remoteview
