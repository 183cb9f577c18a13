/*
 * Installs itself as the window's event filter and turns key and mouse events into calls on the
 * session's keyboard and mouse forwarders. Key events go through mapKey and are consumed. Mouse
 * events are forwarded in picture coordinates and then still reach the window. Focus and
 * activation changes drive updateGrab, which asks for the keyboard through captureBelow or,
 * failing that, the window grab. grabbed_ records that the keyboard was asked for, and captured_
 * that it is held; captured_ is kept false unless grabbed_ is set. Nothing is forwarded until
 * attach supplies forwarders.
 */
#include "remoteview/input/input_filter.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "remoteview/input/key_codes.h"
#include "remoteview/input/key_map.h"
#include "remoteview/input/keyboard_forwarder.h"
#include "remoteview/input/local_keyboard.h"
#include "remoteview/input/mouse_forwarder.h"
#include "remoteview/input/synthetic_input.h"
#include "remoteview/input/window_keyboard_grab.h"

namespace zel::remoteview::input {
namespace {

// Packs the Qt modifiers into the hotkey table's bits; for example Ctrl+Shift gives kModControl |
// kModShift = 3. The keypad and Meta modifiers are dropped.
uint8_t modifierBits(Qt::KeyboardModifiers m) {
  return uint8_t(((m & Qt::ShiftModifier) ? kModShift : 0) |
                 ((m & Qt::ControlModifier) ? kModControl : 0) |
                 ((m & Qt::AltModifier) ? kModAlt : 0));
}

gdi::Point pointOf(const QPoint& p) {
  return gdi::Point{p.x(), p.y()};
}

}  // namespace

// When no grab is given, makeWindowKeyboardGrab(window) supplies one. The grab's callbacks are
// wired before the filter is installed, so every event the filter sees finds its members ready.
InputFilter::InputFilter(QWidget& window, std::function<QRect()> clientArea,
                         SyntheticInput& synthetic, LocalKeyboard& keyboard,
                         std::unique_ptr<WindowKeyboardGrab> windowGrab)
    : window_(&window),
      clientArea_(std::move(clientArea)),
      synthetic_(synthetic),
      keyboard_(keyboard),
      windowGrab_(windowGrab ? std::move(windowGrab) : makeWindowKeyboardGrab(window)) {
  // The grab can report capture later than take() returns. setCaptured clamps that report to
  // grabbed_, so a report arriving after giveBack does not turn capture on.
  windowGrab_->onCaptured = [this](bool captured) { setCaptured(captured); };
  // onNotice is read at call time, so it may be set after construction.
  windowGrab_->onNotice = [this](const std::string& text) {
    if (onNotice) onNotice(text);
  };
  window.installEventFilter(this);
}

// onCaptured is cleared before the grab is destroyed, so the grab's teardown cannot call
// setCaptured on a filter that is being destroyed. window_ is a QPointer and is null once the
// window is gone.
InputFilter::~InputFilter() {
  windowGrab_->onCaptured = nullptr;
  windowGrab_.reset();
  if (window_) window_->removeEventFilter(this);
}

// Drag and swallow state are reset, so a new session does not inherit half of a click. If the
// window already has the focus, no FocusIn will follow, so focusGained is sent here. updateGrab
// runs last because keys_ is part of its condition.
void InputFilter::attach(KeyboardForwarder* keys, MouseForwarder* mouse) {
  keys_ = keys;
  mouse_ = mouse;
  dragMode_ = false;
  swallowNextPress_ = false;
  swallowedButton_ = Qt::NoButton;
  if (keys_ && window_ && window_->hasFocus()) {
    keys_->focusGained();
    if (mouse_) mouse_->focusGained();
  }
  updateGrab();
}

void InputFilter::setCaptureWanted(bool wanted) {
  captureWanted_ = wanted;
  // When the grab was asked for but the desktop kept the keyboard, updateGrab would return early
  // (want == grabbed_), so take() is called directly to ask again.
  if (wanted && grabbed_ && !captured_) windowGrab_->take();
  updateGrab();
}

// Capture needs all of these: it is wanted, a keyboard forwarder is attached, and the window has
// the focus and is active. Only a change of that answer acts. captureBelow returning true counts
// as captured at once; otherwise the grab reports through onCaptured. On release both paths are
// given back, whichever of them took the keyboard.
void InputFilter::updateGrab() {
  const bool want = captureWanted_ && keys_ != nullptr && window_ && window_->hasFocus() &&
                    window_->isActiveWindow();
  if (want == grabbed_) return;
  grabbed_ = want;
  if (want) {
    if (captureBelow && captureBelow(true)) {
      setCaptured(true);
    } else {
      windowGrab_->take();
    }
  } else {
    if (captureBelow) captureBelow(false);
    windowGrab_->giveBack();
    setCaptured(false);
  }
}

void InputFilter::setCaptured(bool captured) {
  captured = captured && grabbed_;
  if (captured == captured_) return;
  captured_ = captured;
  if (onCaptureChanged) onCaptureChanged(captured_);
}

// Only the window's own events are handled. Everything except key events returns false, so the
// window still processes it.
bool InputFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Taken by the window, so that no menu shortcut acts on it locally.
      if (keys_) event->accept();
      return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return keyEvent(event);
    case QEvent::FocusIn:
      // The click that focused the window arrives after this event, and its press is swallowed in
      // mouseEvent.
      if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
        swallowNextPress_ = true;
      }
      if (keys_) keys_->focusGained();
      if (mouse_) mouse_->focusGained();
      updateGrab();
      return false;
    case QEvent::FocusOut:
      // Only the keyboard forwarder is told of the focus loss.
      if (keys_) keys_->focusLost();
      updateGrab();
      return false;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      updateGrab();
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      mouseEvent(event);
      return false;
    default:
      return false;
  }
}

// Without a session, keys reach the window as usual. A key that mapKey does not know is dropped
// but still consumed.
bool InputFilter::keyEvent(QEvent* event) {
  if (keys_ == nullptr) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool release = event->type() == QEvent::KeyRelease;
  KeyIdentity id;
  id.nativeScanCode = key->nativeScanCode();
  id.qtKey = key->key();
  id.keypad = (key->modifiers() & Qt::KeypadModifier) != 0;
  id.control = (key->modifiers() & Qt::ControlModifier) != 0;
  id.numLock = keyboard_.readLocks().numLock;
  if (const std::optional<MappedKey> mapped = mapKey(id)) {
    const QString text = key->text();
    // A character is sent only for single-character ASCII text; "a" gives 97, while empty text or
    // "é" gives 0.
    const uint8_t character =
        text.size() == 1 && text[0].unicode() < 128 ? uint8_t(text[0].unicode()) : 0;
    keys_->keyMessage(KeyMessage{release, mapped->virtualKey, mapped->scanCode, mapped->extended,
                                 modifierBits(key->modifiers()), key->isAutoRepeat(), character});
  }
  // Keys never act on the viewer while a session runs.
  return true;
}

void InputFilter::mouseEvent(QEvent* event) {
  if (mouse_ == nullptr || !window_) return;
  const auto* m = static_cast<QMouseEvent*>(event);
  const QPoint global = m->globalPosition().toPoint();
  // The position is relative to the picture; a widget point of (110,60) with the client area at
  // (10,20) gives (100,40).
  const gdi::Point client = pointOf(m->position().toPoint() - clientArea_().topLeft());
  switch (event->type()) {
    case QEvent::MouseMove:
      // Pointer moves that the viewer made itself are dropped here.
      if (synthetic_.takePointerMove(pointOf(global))) return;
      if (dragMode_ && (m->buttons() & Qt::LeftButton)) return;
      mouse_->move(client);
      return;
    case QEvent::MouseButtonPress:
      // The focusing click's press is dropped, and its button is remembered so that the matching
      // release is dropped too.
      if (swallowNextPress_) {
        swallowNextPress_ = false;
        swallowedButton_ = m->button();
        return;
      }
      if (m->button() == Qt::LeftButton && !dragMode_) mouse_->leftDown(client);
      if (m->button() == Qt::RightButton) mouse_->rightDown(client);
      return;
    case QEvent::MouseButtonDblClick:
      // Qt sends a double click in place of the second press, so a right double click is forwarded
      // as another right-button press.
      if (m->button() == Qt::LeftButton && !dragMode_) mouse_->leftDoubleClick(client);
      if (m->button() == Qt::RightButton) mouse_->rightDown(client);
      return;
    case QEvent::MouseButtonRelease:
      if (m->button() == swallowedButton_) {
        swallowedButton_ = Qt::NoButton;
        return;
      }
      // In drag mode the left press was never forwarded, so its release is not forwarded either.
      if (m->button() == Qt::LeftButton) {
        if (dragMode_) {
          dragMode_ = false;  // the window ends its drag with this release
          return;
        }
        mouse_->leftUp(client);
      }
      if (m->button() == Qt::RightButton) mouse_->rightUp(client);
      return;
    default:
      return;
  }
}

}  // namespace zel::remoteview::input
