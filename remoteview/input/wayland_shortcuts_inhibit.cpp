// The Wayland form of the window's keyboard capture: while the view has the
// focus the compositor is asked to inhibit its own shortcuts for the view's
// surface (zwp_keyboard_shortcuts_inhibit_manager_v1), so that Alt+Tab, the
// Super key and the like reach the window. The compositor says when the
// inhibitor is active and when it no longer is (it may refuse, or the user
// may take the shortcuts back); giving the keyboard back destroys it.
//
// Qt has no public interface to a window's Wayland objects, so the display
// and the surface come from its platform native interface.
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <string_view>

#include "keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"
#include "remoteview/input/window_keyboard_grab.h"

namespace zel::remoteview::input {
namespace {

// The compositor's inhibit manager and its first seat, bound through a
// registry on a queue of their own (Qt's queue stays Qt's), then moved to
// the default queue, which Qt dispatches on the user-interface thread: the
// inhibitors' events arrive there.
struct Globals {
  zwp_keyboard_shortcuts_inhibit_manager_v1* manager = nullptr;
  wl_seat* seat = nullptr;
};

void globalAdded(void* data, wl_registry* registry, uint32_t name, const char* interface,
                 uint32_t) {
  auto* found = static_cast<Globals*>(data);
  const std::string_view announced(interface);
  if (found->manager == nullptr &&
      announced == zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name) {
    found->manager = static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_keyboard_shortcuts_inhibit_manager_v1_interface, 1));
  } else if (found->seat == nullptr && announced == wl_seat_interface.name) {
    found->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }
}

void globalRemoved(void*, wl_registry*, uint32_t) {}

Globals bindGlobals(wl_display* display) {
  Globals found;
  wl_event_queue* queue = wl_display_create_queue(display);
  if (queue == nullptr) return found;
  if (auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display))) {
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    static const wl_registry_listener listener = {globalAdded, globalRemoved};
    wl_registry_add_listener(registry, &listener, &found);
    wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapper);
  }
  // Their events (the seat's, which nobody listens to, are dropped) go to
  // Qt's queue.
  if (found.manager != nullptr)
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(found.manager), nullptr);
  if (found.seat != nullptr) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(found.seat), nullptr);
  wl_event_queue_destroy(queue);
  return found;
}

class ShortcutsInhibit final : public WindowKeyboardGrab {
 public:
  ShortcutsInhibit(QWidget& window, wl_display* display, Globals globals)
      : window_(&window), display_(display), globals_(globals) {}
  ~ShortcutsInhibit() override {
    drop();
    wl_seat_destroy(globals_.seat);
    zwp_keyboard_shortcuts_inhibit_manager_v1_destroy(globals_.manager);
    wl_display_flush(display_);
  }

  void take() override {
    // One inhibitor at a time: a second one for the surface is a protocol
    // error. One the compositor has not answered yet is left to it.
    if (inhibitor_ != nullptr && !withdrawn_) return;
    drop();
    wl_surface* surface = surfaceOfWindow();
    if (surface == nullptr) return;
    inhibitor_ = zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(
        globals_.manager, surface, globals_.seat);
    static const zwp_keyboard_shortcuts_inhibitor_v1_listener listener = {
        [](void* data, zwp_keyboard_shortcuts_inhibitor_v1*) {
          static_cast<ShortcutsInhibit*>(data)->answered(true);
        },
        [](void* data, zwp_keyboard_shortcuts_inhibitor_v1*) {
          static_cast<ShortcutsInhibit*>(data)->answered(false);
        }};
    zwp_keyboard_shortcuts_inhibitor_v1_add_listener(inhibitor_, &listener, this);
    wl_display_flush(display_);
  }

  void giveBack() override { drop(); }

 private:
  wl_surface* surfaceOfWindow() const {
    if (!window_) return nullptr;
    QWindow* top = window_->window()->windowHandle();
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    // Without its platform window the window has no surface (yet).
    if (top == nullptr || top->handle() == nullptr || native == nullptr) return nullptr;
    return static_cast<wl_surface*>(native->nativeResourceForWindow("surface", top));
  }

  void answered(bool active) {
    withdrawn_ = !active;
    if (active != active_) {
      active_ = active;
      if (onCaptured) onCaptured(active);
    }
  }

  void drop() {
    if (inhibitor_ == nullptr) return;
    // Events still queued for it are discarded with the proxy.
    zwp_keyboard_shortcuts_inhibitor_v1_destroy(inhibitor_);
    inhibitor_ = nullptr;
    withdrawn_ = false;
    wl_display_flush(display_);
    if (active_) {
      active_ = false;
      if (onCaptured) onCaptured(false);
    }
  }

  QPointer<QWidget> window_;
  wl_display* display_;
  Globals globals_;
  zwp_keyboard_shortcuts_inhibitor_v1* inhibitor_ = nullptr;
  bool active_ = false;     // the compositor's last word: shortcuts inhibited
  bool withdrawn_ = false;  // it said inactive: asking again needs a new one
};

}  // namespace

std::unique_ptr<WindowKeyboardGrab> makeWaylandShortcutsInhibit(QWidget& window) {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (native == nullptr) return nullptr;
  auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
  if (display == nullptr) return nullptr;
  const Globals globals = bindGlobals(display);
  if (globals.manager == nullptr || globals.seat == nullptr) {
    if (globals.manager != nullptr)
      zwp_keyboard_shortcuts_inhibit_manager_v1_destroy(globals.manager);
    if (globals.seat != nullptr) wl_seat_destroy(globals.seat);
    return nullptr;
  }
  return std::make_unique<ShortcutsInhibit>(window, display, globals);
}

}  // namespace zel::remoteview::input
