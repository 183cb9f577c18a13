#include "viewer/full_screen_bar.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace zel::viewer {
namespace {

constexpr int kRestMs = 400;
// How close to the top edge the pointer counts as resting there.
constexpr int kEdgePixels = 2;

}  // namespace

FullScreenBar::FullScreenBar(QMenu* scaleMenu, QWidget* parent) : QFrame(parent) {
  setObjectName("fullScreenBar");
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  auto button = [this, layout](const QString& text, const char* name) {
    auto* b = new QToolButton(this);
    b->setText(text);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(b);
    return b;
  };
  leave_ = button(tr("Leave Full Screen"), "leaveFullScreen");
  scale_ = button(tr("Scale"), "scaleButton");
  scale_->setMenu(scaleMenu);
  scale_->setPopupMode(QToolButton::InstantPopup);
  ctrlAltDel_ = button(tr("Ctrl+Alt+Del"), "ctrlAltDelButton");
  keyboard_ = button(tr("Keyboard Capture"), "keyboardButton");
  keyboard_->setCheckable(true);
  disconnect_ = button(tr("Disconnect"), "disconnectButton");
  connect(leave_, &QToolButton::clicked, this, &FullScreenBar::leaveClicked);
  connect(ctrlAltDel_, &QToolButton::clicked, this, &FullScreenBar::ctrlAltDelClicked);
  // The button shows the capture's state as the view reports it, not the click.
  connect(keyboard_, &QToolButton::clicked, this, [this](bool checked) {
    keyboard_->setChecked(!checked);
    Q_EMIT keyboardClicked();
  });
  connect(disconnect_, &QToolButton::clicked, this, &FullScreenBar::disconnectClicked);
  rest_.setSingleShot(true);
  rest_.setInterval(kRestMs);
  connect(&rest_, &QTimer::timeout, this, [this] {
    if (!active_) return;
    place();
    show();
    raise();
  });
  hide();
}

void FullScreenBar::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  rest_.stop();
  hide();
  // Pointer moves reach the view (and its children) first: the application
  // shows them to the bar while full screen is on.
  if (active) {
    qApp->installEventFilter(this);
  } else {
    qApp->removeEventFilter(this);
  }
}

void FullScreenBar::setKeyboardCaptured(bool captured) {
  keyboard_->setChecked(captured);
}

void FullScreenBar::place() {
  adjustSize();
  const QWidget* host = parentWidget();
  if (host == nullptr) return;
  move((host->width() - width()) / 2, 0);
}

bool FullScreenBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    pointerAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
  }
  return QFrame::eventFilter(watched, event);
}

void FullScreenBar::pointerAt(QPoint global) {
  const QWidget* host = parentWidget();
  if (!active_ || host == nullptr) return;
  const QPoint at = host->mapFromGlobal(global);
  if (isVisible()) {
    // Shown: it stays while the pointer is on it (or its scale menu is open).
    const bool over = geometry().adjusted(-8, -8, 8, 8).contains(at);
    if (!over && !(scale_->menu() != nullptr && scale_->menu()->isVisible())) hide();
    return;
  }
  if (at.y() <= kEdgePixels && at.x() >= 0 && at.x() < host->width()) {
    if (!rest_.isActive()) rest_.start();
  } else {
    rest_.stop();
  }
}

}  // namespace zel::viewer
