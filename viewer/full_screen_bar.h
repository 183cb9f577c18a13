// The small bar of the full-screen view: hidden until the pointer rests at
// the top edge of the screen, then shown at the top centre with Leave Full
// Screen, the scale menu, Ctrl+Alt+Del, the keyboard capture (checked while
// the keyboard is captured) and Disconnect; it hides again once the pointer
// leaves it. Its buttons only tell; the frame acts.
#pragma once

#include <QFrame>
#include <QTimer>

class QMenu;
class QToolButton;

namespace zel::viewer {

class FullScreenBar final : public QFrame {
  Q_OBJECT

 public:
  // `scaleMenu` is the frame's View > Scale menu, shown by the scale button.
  FullScreenBar(QMenu* scaleMenu, QWidget* parent);

  // Watches the pointer (full screen on) or hides for good (off).
  void setActive(bool active);
  bool active() const { return active_; }
  void setKeyboardCaptured(bool captured);

  QToolButton* leaveButton() const { return leave_; }
  QToolButton* scaleButton() const { return scale_; }
  QToolButton* ctrlAltDelButton() const { return ctrlAltDel_; }
  QToolButton* keyboardButton() const { return keyboard_; }
  QToolButton* disconnectButton() const { return disconnect_; }

 Q_SIGNALS:
  void leaveClicked();
  void ctrlAltDelClicked();
  void keyboardClicked();
  void disconnectClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void pointerAt(QPoint global);

  QToolButton* leave_;
  QToolButton* scale_;
  QToolButton* ctrlAltDel_;
  QToolButton* keyboard_;
  QToolButton* disconnect_;
  // The pointer must rest at the edge this long before the bar shows.
  QTimer rest_;
  bool active_ = false;
};

}  // namespace zel::viewer
