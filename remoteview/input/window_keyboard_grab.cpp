#include "remoteview/input/window_keyboard_grab.h"

#include <QGuiApplication>
#include <QPointer>

namespace zel::remoteview::input {
namespace {

// Qt's grab: on X11 the window system's keyboard grab, which takes most key
// combinations from the window manager too.
class QtKeyboardGrab final : public WindowKeyboardGrab {
 public:
  explicit QtKeyboardGrab(QWidget& window) : window_(&window) {}
  ~QtKeyboardGrab() override { giveBack(); }

  void take() override {
    if (grabbed_ || !window_) return;
    window_->grabKeyboard();
    grabbed_ = true;
    if (onCaptured) onCaptured(true);
  }
  void giveBack() override {
    if (!grabbed_) return;
    grabbed_ = false;
    if (window_) window_->releaseKeyboard();
    if (onCaptured) onCaptured(false);
  }

 private:
  QPointer<QWidget> window_;
  bool grabbed_ = false;
};

// A Wayland compositor without the shortcuts inhibitor: nothing can take the
// keyboard from it, which the log says once.
class NoKeyboardGrab final : public WindowKeyboardGrab {
 public:
  void take() override {
    if (told_) return;
    told_ = true;
    if (onNotice) {
      onNotice("The compositor offers no keyboard shortcuts inhibitor: system keys stay local.");
    }
  }
  void giveBack() override {}

 private:
  bool told_ = false;
};

}  // namespace

#ifndef ZEL_WAYLAND_SHORTCUTS_INHIBIT
std::unique_ptr<WindowKeyboardGrab> makeWaylandShortcutsInhibit(QWidget&) {
  return nullptr;
}
#endif

std::unique_ptr<WindowKeyboardGrab> makeWindowKeyboardGrab(QWidget& window) {
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    if (std::unique_ptr<WindowKeyboardGrab> inhibit = makeWaylandShortcutsInhibit(window)) {
      return inhibit;
    }
    return std::make_unique<NoKeyboardGrab>();
  }
  return std::make_unique<QtKeyboardGrab>(window);
}

}  // namespace zel::remoteview::input
