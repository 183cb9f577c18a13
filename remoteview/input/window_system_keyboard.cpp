#include "remoteview/input/window_system_keyboard.h"

#include <QGuiApplication>
#include <string>

// X11's headers define names (None, Bool, Status ...) that clash with Qt's;
// they come last and stay in this file.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace zel::remoteview::input {
namespace {

class X11Keyboard final : public LocalKeyboard {
 public:
  explicit X11Keyboard(Display* display) : display_(display) {}

  LockStates readLocks() override {
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) != 0) return {};
    const unsigned locked = state.locked_mods;
    LockStates locks;
    locks.capsLock = (locked & LockMask) != 0;
    locks.numLock = (locked & numLockMask()) != 0;
    locks.scrollLock = indicator("Scroll Lock");
    return locks;
  }

  void setLock(LockKey key, bool on) override {
    unsigned mask = 0;
    if (key == LockKey::CapsLock) mask = LockMask;
    if (key == LockKey::NumLock) mask = numLockMask();
    if (mask != 0) {
      XkbLockModifiers(display_, XkbUseCoreKbd, mask, on ? mask : 0);
    } else if (key == LockKey::ScrollLock) {
      // Scroll Lock has no modifier on most layouts: only its light is set.
      const Atom name = XInternAtom(display_, "Scroll Lock", 0);
      XkbSetNamedIndicator(display_, name, 1, on ? 1 : 0, 0, nullptr);
    }
    XFlush(display_);
  }

  int32_t subtype() override {
    // The root window's "_XKB_RULES_NAMES": rules, model, layout, variant
    // and options, each ended by a zero byte. The Japanese 106-key keyboard
    // reports subtype 2, as its own driver does.
    const Atom property = XInternAtom(display_, "_XKB_RULES_NAMES", 1);
    if (property == 0) return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), property, 0, 1024, 0, XA_STRING,
                           &type, &format, &count, &after, &data) != 0 ||
        data == nullptr) {
      return 0;
    }
    const std::string names(reinterpret_cast<const char*>(data), count);
    XFree(data);
    size_t at = 0;
    for (int field = 0; field < 2 && at != std::string::npos; ++field) {
      at = names.find('\0', at);
      if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos || at >= names.size()) return 0;
    return names.substr(at).starts_with("jp") ? 2 : 0;
  }

 private:
  unsigned numLockMask() { return XkbKeysymToModifiers(display_, XK_Num_Lock); }

  bool indicator(const char* name) {
    const Atom atom = XInternAtom(display_, name, 0);
    int state = 0;
    return XkbGetNamedIndicator(display_, atom, nullptr, &state, nullptr, nullptr) != 0 &&
           state != 0;
  }

  Display* display_;
};

}  // namespace

std::unique_ptr<LocalKeyboard> makeWindowSystemKeyboard() {
  if (auto* x11 =
          qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
    if (Display* display = x11->display()) return std::make_unique<X11Keyboard>(display);
  }
  return std::make_unique<MemoryKeyboard>();
}

}  // namespace zel::remoteview::input
