#include "remoteview/control/remote_control.h"

#include <QMessageBox>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/kernel/event.h"
#include "platform/kernel/handle.h"
#include "remoteview/caches/palette_setup.h"
#include "remoteview/input/hotkey_table.h"
#include "remoteview/input/input_filter.h"
#include "remoteview/input/window_system_keyboard.h"
#include "remoteview/session/send_buffer.h"
#include "remoteview/session/session_loop.h"
#include "remoteview/session/view_texts.h"
#include "remoteview/window/screen_window.h"

namespace zel::remoteview {
namespace {

constexpr size_t kAddressLimit = 80;
constexpr uint32_t kLogWarning = 48;
constexpr uint32_t kLogInformation = 64;
constexpr int32_t kOsNoCtrlAltDel = 4;
constexpr int32_t kClipboardVersion = 2080;
constexpr int32_t kLockAtEndVersion = 2096;
constexpr intptr_t kPaletteAgain = 50;
// The reported size of the remote screen is this much larger than the screen.
constexpr int32_t kRemoteSizeExtra = 6;
constexpr int32_t kSendCallbackData = 1;
constexpr int32_t kSendCallbackAnnounce = 2;

QString qText(uint32_t number) {
  const std::string_view text = viewText(number);
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A text with one "%s" insert.
std::string withName(uint32_t number, const std::string& name) {
  std::string text(viewText(number));
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

}  // namespace

RemoteControl::RemoteControl(const LinkCalls& calls, std::unique_ptr<input::LocalKeyboard> keyboard)
    : calls_(calls),
      window_(new ScreenWindow(this)),
      keyboard_(keyboard ? std::move(keyboard) : input::makeWindowSystemKeyboard()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(window_);
  setFocusProxy(window_);
  filter_ = std::make_unique<input::InputFilter>(
      *window_, [this] { return window_->clientArea(); }, synthetic_, *keyboard_);
  filter_->onCaptureChanged = [this](bool grabbed) {
    fire([grabbed](IRemoteControlEvents& e) { e.KeyboardHooked(grabbed ? 1 : 0); });
  };
  filter_->captureBelow = [this](bool on) { return driverCapture(on); };
  filter_->onNotice = [this](const std::string& text) {
    if (ControlSession* session = currentSession()) {
      calls_.logClientMessage(session->handle(), kLogInformation, "%s", text.c_str());
    }
  };
  window_->onSuperMaximize = [this](bool on) {
    fire([on](IRemoteControlEvents& e) { e.SuperMaximize(on ? 1 : 0); });
  };
  abortEvent_ = kernel::create_event(kernel::EventReset::kManual, false);
  status_ = qText(kTextNotConnected);
  window_->setStatus(status_, settings_.showStatus);
}

RemoteControl::~RemoteControl() {
  destroying_ = true;
  {
    std::lock_guard guard(lock_);
    cancelConnect_ = true;
    if (connectingHandle_ != nullptr) calls_.cancelRequest(connectingHandle_);
  }
  if (abortEvent_ != 0) kernel::set_event(abortEvent_);
  // A start running on another thread ends before the control goes.
  { std::lock_guard startGuard(startLock_); }
  stopRoutine();
  for (std::unique_ptr<ControlSession>& old : retired_) {
    old->requestStop();
    while (!old->waitEnded(kStopWait)) {
    }
  }
  retired_.clear();
  clipboard_.stop();
  driver_.reset();
  filter_.reset();
  if (abortEvent_ != 0) kernel::close_handle(abortEvent_);
}

// ---- starting ----

int32_t RemoteControl::StartSession() {
  int32_t outcome = 0;
  return start(&outcome);
}

int32_t RemoteControl::StartSessionWRet(int32_t* lRet) {
  int32_t outcome = 0;
  start(&outcome);
  if (lRet != nullptr) *lRet = outcome;
  return 0;
}

int32_t RemoteControl::start(int32_t* outcome) {
  std::lock_guard startGuard(startLock_);
  std::string address;
  bool endAgentSession = false;
  bool noAddress = false;
  {
    std::lock_guard guard(lock_);
    noAddress = address_.empty();
  }
  if (noAddress) {
    *outcome = kStartNoAddress;
    onUiThread([this] { setStatus(kTextNeedAddress); });
    return kResultNoAddress;
  }
  {
    std::lock_guard guard(lock_);
    if (session_ || connecting_) {
      *outcome = kStartSessionExists;
      return kResultSessionExists;
    }
    connecting_ = true;
    cancelConnect_ = destroying_;
    address = address_;
    endAgentSession = settings_.endAgentSession != 0;
  }
  kernel::reset_event(abortEvent_);
  int32_t code = ZEL_ERR_FAILED;
  ClientHandle handle =
      calls_.getClientHandleEx(address.c_str(), ZEL_CHANNEL_REMOTE_CONTROL, abortEvent_, &code);
  int32_t result = ZEL_ERR_FAILED;
  if (handle != nullptr) {
    bool cancelled = false;
    {
      std::lock_guard guard(lock_);
      cancelled = cancelConnect_;
      if (!cancelled) connectingHandle_ = handle;
    }
    if (!cancelled) result = calls_.connectToClient(handle, nullptr, 1);
    {
      std::lock_guard guard(lock_);
      connectingHandle_ = nullptr;
      // Stopped while connecting: the session is not begun.
      if (cancelConnect_ && result == ZEL_OK) result = ZEL_ERR_FAILED;
    }
    if (result == ZEL_OK && endAgentSession) calls_.terminateSessionWithClient(handle);
    if (result != ZEL_OK) calls_.closeClientHandle(handle);
  }
  *outcome = result;
  if (result == ZEL_OK) {
    beginSession(handle);
  } else {
    std::lock_guard guard(lock_);
    connecting_ = false;
    fire([result](IRemoteControlEvents& e) { e.SessionStarted(result); });
  }
  return 0;
}

void RemoteControl::beginSession(ClientHandle handle) {
  const ControlSession::Parts parts{calls_,   window_->host(), synthetic_, *keyboard_,
                                    hotkeys_, clipboard_,      *this};
  std::lock_guard guard(lock_);
  connecting_ = false;
  const uint64_t generation = ++lastGeneration_;
  auto session = std::make_unique<ControlSession>(parts, handle, generation);
  SessionSettings& s = session->view().settings;
  s.suppressWallpaper = settings_.suppressWallpaper;
  s.force16 = settings_.force16;
  s.colourDepth = settings_.colourDepth;
  s.jpegQuality = settings_.jpegQuality;
  s.blankScreen = settings_.blankScreen;
  s.lockout = settings_.lockout;
  s.lockAtEnd = settings_.lockAtEnd;
  s.biosKeyboardStuffing = settings_.biosKeyboardStuffing;
  session_ = std::move(session);
  currentGeneration_ = generation;
  try {
    session_->start([this](const SessionSetup& setup) { applySetUp(setup); });
  } catch (const std::system_error&) {
    // The handle is closed with the session; no session runs. The host
    // hears the connect result, and at once that the session has ended.
    session_.reset();
    currentGeneration_ = 0;
    QMetaObject::invokeMethod(
        this, [this] { QMessageBox::critical(this, qText(kTextCaption), qText(kTextNoThread)); },
        Qt::QueuedConnection);
    fire([](IRemoteControlEvents& e) { e.SessionStarted(ZEL_OK); });
    fire([](IRemoteControlEvents& e) { e.SessionEnded(); });
    return;
  }
  // The start is told, and the window attached, before anything the
  // session's thread posts.
  fire([](IRemoteControlEvents& e) { e.SessionStarted(ZEL_OK); });
  QMetaObject::invokeMethod(
      this, [this, generation] { attach(generation); }, Qt::QueuedConnection);
  session_->go();
}

void RemoteControl::attach(uint64_t generation) {
  ControlSession* session = currentSession();
  if (session == nullptr || session->generation() != generation) return;
  window_->attachSession(&session->view());
  window_->setAutoscrollEnabled(settings_.autoscroll);
  filter_->attach(&session->keys(), &session->mouse());
  openKeyboardDriver();
  updateCapture();
}

void RemoteControl::applySetUp(const SessionSetup& setup) {
  ControlSession* session = currentSession();
  if (session == nullptr) return;
  agentName_ = setup.agentName;
  session->keys().setKeyboardTypes(setup.localKeyboardType, setup.agentKeyboardType,
                                   setup.agentTypeFromOrders);
  hotkeysEnabled_ = setup.hotkeysEnabled;
  {
    std::lock_guard guard(lock_);
    settings_.biosKeyboardStuffing = settings_.biosKeyboardStuffing || setup.biosKeyboardStuffing;
  }
  window()->setWindowTitle(QString::fromStdString(withName(kTextTitle, setup.agentName)));
  updateCapture();
  window_->setFocus(Qt::OtherFocusReason);
  window()->activateWindow();
  window()->raise();
}

// ---- threads ----

void RemoteControl::onUiThread(std::function<void()> work) {
  if (QThread::currentThread() == thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

bool RemoteControl::isCurrent(uint64_t generation) const {
  std::lock_guard guard(lock_);
  return generation != 0 && generation == currentGeneration_;
}

void RemoteControl::sessionMessage(uint64_t generation, uint32_t message, intptr_t wParam) {
  QMetaObject::invokeMethod(
      this,
      [this, generation, message, wParam] {
        if (isCurrent(generation)) controlMessage(message, wParam);
      },
      Qt::QueuedConnection);
}

void RemoteControl::sessionWork(uint64_t generation, std::function<void()> work) {
  QMetaObject::invokeMethod(
      this,
      [this, generation, work = std::move(work)] {
        if (isCurrent(generation)) work();
      },
      Qt::QueuedConnection);
}

void RemoteControl::sessionThreadEnded(uint64_t) {
  QMetaObject::invokeMethod(
      this, [this] { reapRetired(); }, Qt::QueuedConnection);
}

void RemoteControl::reapRetired() {
  for (auto it = retired_.begin(); it != retired_.end();) {
    if (!(*it)->waitEnded(std::chrono::milliseconds(0))) {
      ++it;
      continue;
    }
    it = retired_.erase(it);  // closes the session's handle
    fire([](IRemoteControlEvents& e) { e.SessionEnded(); });
  }
}

bool RemoteControl::sessionRunning() const {
  std::lock_guard guard(lock_);
  return session_ != nullptr;
}

ControlSession* RemoteControl::currentSession() const {
  std::lock_guard guard(lock_);
  return session_.get();
}

template <typename Event>
void RemoteControl::fire(Event event) {
  // Events are delivered on the user-interface thread, in the order they
  // happened, never from inside a method call.
  QMetaObject::invokeMethod(
      this,
      [this, event] {
        if (!destroying_) sinks_.fire(event);
      },
      Qt::QueuedConnection);
}

uint32_t RemoteControl::Advise(IRemoteControlEvents* sink) {
  return sinks_.connect(sink);
}

void RemoteControl::Unadvise(uint32_t cookie) {
  sinks_.disconnect(cookie);
}

// ---- stopping ----

int32_t RemoteControl::StopSession() {
  {
    std::lock_guard guard(lock_);
    if (connecting_) {
      cancelConnect_ = true;
      if (connectingHandle_ != nullptr) calls_.cancelRequest(connectingHandle_);
    }
  }
  if (abortEvent_ != 0) kernel::set_event(abortEvent_);
  onUiThread([this] { stopRoutine(); });
  return 0;
}

void RemoteControl::stopRoutine() {
  std::unique_ptr<ControlSession> session;
  {
    std::lock_guard guard(lock_);
    session = std::move(session_);
    if (session) currentGeneration_ = 0;
  }
  if (session) {
    calls_.logClientMessage(session->handle(), kLogWarning, "%s",
                            withName(kTextQuit, agentName_).c_str());
    setStatus(kTextStopping);
    clipboard_.stop();
    const uint8_t clipboardOff[] = {UP_CLIPBOARD_ENABLE, 0};
    session->view().upstream.append(clipboardOff);
    window_->closeNotice();
    filter_->attach(nullptr, nullptr);
    window_->attachSession(nullptr);
    session->recorder().stop();
    session->requestStop();
    if (session->waitEnded(stopWait_)) {
      session.reset();
      fire([](IRemoteControlEvents& e) { e.SessionEnded(); });
    } else {
      retired_.push_back(std::move(session));
    }
    window_->hostCommand(kHostRecalculateFrame, 0);
  }
  setStatus(kTextNotConnected);
  window_->update();
}

// ---- settings ----

int32_t RemoteControl::SetClientAddress(const char* bstrAddr) {
  std::string address = bstrAddr != nullptr ? bstrAddr : "";
  if (address.size() > kAddressLimit) address.resize(kAddressLimit);
  std::lock_guard guard(lock_);
  address_ = std::move(address);
  return 0;
}

int32_t RemoteControl::GetClientInfo(uint32_t, int32_t*) {
  return 0;
}

int32_t RemoteControl::SetSetting(uint32_t id, int32_t value) {
  const auto low = uint8_t(value);
  uint64_t generation = 0;
  {
    std::lock_guard guard(lock_);
    StoredSettings& s = settings_;
    switch (id) {
      case setting::kSuppressWallpaper:
        s.suppressWallpaper = value != 0;
        break;
      case setting::kForce16Colours:
        s.force16 = value != 0;
        break;
      case setting::kShowStatus:
        s.showStatus = value != 0;
        break;
      case setting::kAutoscroll:
        s.autoscroll = value != 0;
        break;
      case setting::kBiosKeyboardStuffing:
        s.biosKeyboardStuffing = value != 0;
        break;
      case setting::kEndAgentSessionOnDisconnect:
        s.endAgentSession = value;
        break;
      case setting::kJpegQuality:
        s.jpegQuality = low;
        break;
      case setting::kColourDepth:
        s.colourDepth = low;
        break;
      case setting::kBlankScreen:
        s.blankScreen = low;
        break;
      case setting::kInputLockout:
        s.lockout = low;
        break;
      case setting::kSyncClipboards:
        s.syncClipboards = value != 0;
        break;
      case setting::kLockAtSessionEnd:
        s.lockAtEnd = low;
        break;
      case setting::kHotkey:
        break;
      case setting::kViewScale:
        s.viewScale = value;
        break;
      case setting::kSuperMaximized:
        break;
      default:
        return 0;  // unknown settings are accepted and ignored
    }
    generation = currentGeneration_;
  }
  onUiThread([this, id, value, generation] { applySetting(id, value, generation); });
  return 0;
}

void RemoteControl::applySetting(uint32_t id, int32_t value, uint64_t generation) {
  StoredSettings stored;
  {
    std::lock_guard guard(lock_);
    stored = settings_;
  }
  switch (id) {
    case setting::kShowStatus:
      window_->setStatus(status_, stored.showStatus);
      return;
    case setting::kHotkey:
      // The keyboard filter's hotkey is entry 5's, loaded again each time.
      if (hotkeys_.set(uint32_t(value)) && driver_) {
        driver_->loadHotkey(hotkeys_.entry(input::HotkeyTable::kCaptureEntry));
      }
      return;
    case setting::kAutoscroll:
      window_->setAutoscrollEnabled(stored.autoscroll);
      return;
    case setting::kViewScale:
      window_->setScaleMode(stored.viewScale);
      return;
    case setting::kSuperMaximized:
      if (value == 0) window_->toggleSuperMaximize(-1);
      return;
    case setting::kSyncClipboards:
      if (value == 0) clipboard_.stop();
      break;
    default:
      break;
  }
  // What follows changes a session that ran when the setting was made.
  if (!isCurrent(generation)) return;
  ControlSession* session = currentSession();
  if (session == nullptr) return;
  ViewSession& view = session->view();
  SessionSettings& s = view.settings;
  switch (id) {
    case setting::kSuppressWallpaper: {
      s.suppressWallpaper = stored.suppressWallpaper;
      const uint8_t record[] = {UP_SUPPRESS_WALLPAPER, uint8_t(stored.suppressWallpaper ? 1 : 0)};
      view.upstream.append(record);
      break;
    }
    case setting::kForce16Colours:
      refreshAll(kPaletteAgain);
      break;
    case setting::kJpegQuality:
    case setting::kColourDepth:
    case setting::kBlankScreen:
    case setting::kInputLockout: {
      std::lock_guard drawing(view.screen.drawing);
      s.jpegQuality = stored.jpegQuality;
      s.colourDepth = stored.colourDepth;
      s.blankScreen = stored.blankScreen;
      s.lockout = stored.lockout;
    }
      resendParams(*session);
      break;
    case setting::kSyncClipboards:
      if (value == 0) {
        const uint8_t record[] = {UP_CLIPBOARD_ENABLE, 0};
        view.upstream.append(record);
      } else if (clipboard_.available() && session->version() >= kClipboardVersion) {
        controlMessage(1227, 0);
      }
      break;
    case setting::kLockAtSessionEnd:
      s.lockAtEnd = stored.lockAtEnd;
      if (session->version() >= kLockAtEndVersion) {
        const uint8_t record[] = {UP_EOS_LOCK, stored.lockAtEnd};
        view.upstream.append(record);
      }
      break;
    default:
      break;
  }
}

int32_t RemoteControl::GetSetting(uint32_t id, int32_t* value) {
  if (value == nullptr) return 0;
  switch (id) {
    case setting::kRemoteWidth:
    case setting::kRemoteHeight: {
      ControlSession* session = currentSession();
      if (session == nullptr) {
        *value = 0;
        break;
      }
      std::lock_guard drawing(session->view().screen.drawing);
      const Size remote = session->view().screen.remote;
      *value = (id == setting::kRemoteWidth ? remote.width : remote.height) + kRemoteSizeExtra;
      break;
    }
    case setting::kEndAgentSessionOnDisconnect: {
      std::lock_guard guard(lock_);
      *value = settings_.endAgentSession;
      break;
    }
    case setting::kViewScale: {
      std::lock_guard guard(lock_);
      *value = settings_.viewScale;
      break;
    }
    default:
      break;
  }
  return 0;
}

void RemoteControl::resendParams(ControlSession& session) {
  showNotice(kTextRefreshingAll);
  const uint8_t all[] = {UP_REFRESH_ALL};
  session.view().upstream.append(all);
  appendSessionParams(session.view());
}

void RemoteControl::refreshAll(intptr_t wParam) {
  ControlSession* session = currentSession();
  if (session == nullptr) return;
  ViewSession& view = session->view();
  showNotice(kTextRefreshingAll);
  const uint8_t all[] = {UP_REFRESH_ALL};
  view.upstream.append(all);
  if (wParam != kPaletteAgain) return;
  bool force16 = false;
  {
    std::lock_guard guard(lock_);
    force16 = settings_.force16;
  }
  int planes = 1;
  int bits = 4;
  {
    std::lock_guard drawing(view.screen.drawing);
    view.settings.force16 = force16;
    setUpPalette(view);
    if (!force16) {
      planes = view.colour.display.planes;
      bits = view.colour.display.bitsPerPixel;
    }
  }
  const uint8_t depth[] = {UP_COLOUR_DEPTH, uint8_t(planes), uint8_t(planes >> 8), uint8_t(bits),
                           uint8_t(bits >> 8)};
  view.upstream.append(depth);
}

// ---- commands ----

void RemoteControl::controlMessage(uint32_t message, intptr_t wParam) {
  switch (message) {
    case input::kMsgSuperMaximize:
      window_->toggleSuperMaximize(wParam);
      break;
    case input::kMsgRefresh:
      window_->refreshScreen();
      break;
    case input::kMsgRefreshAll:
      refreshAll(wParam);
      break;
    case input::kMsgStop:
      stopRoutine();
      break;
    case uint32_t(WindowMessage::SessionEnded):
      // The session ended itself with a reason: it is logged and shown.
      if (ControlSession* session = currentSession(); session != nullptr && wParam != 0) {
        calls_.logClientMessage(session->handle(), kLogWarning, "%s",
                                std::string(viewText(uint32_t(wParam))).c_str());
      }
      stopRoutine();
      if (wParam != 0) setStatus(uint32_t(wParam));
      break;
    case input::kMsgToggleHotkeys:
      hotkeysEnabled_ = !hotkeysEnabled_;
      showNotice(hotkeysEnabled_ ? kTextHotkeysEnabled : kTextHotkeysDisabled);
      updateCapture();
      break;
    case input::kMsgCtrlAltDel:
      SendCtlAltDel();
      break;
    case input::kMsgToggleCapture:
      toggleCapture();
      break;
    case 1226:
      window_->endDrag();
      filter_->setDragMode(false);
      break;
    case uint32_t(WindowMessage::ClipboardStart): {
      ControlSession* session = currentSession();
      bool sync = false;
      {
        std::lock_guard guard(lock_);
        sync = settings_.syncClipboards;
      }
      if (session != nullptr && sync) {
        const uint8_t record[] = {UP_CLIPBOARD_ENABLE, 1};
        session->view().upstream.append(record);
      }
      break;
    }
    case uint32_t(WindowMessage::ClipboardReady):
      clipboardStart();
      break;
    case uint32_t(WindowMessage::InactivityEnd): {
      setStatus(kTextInactivityEnd);
      if (ControlSession* session = currentSession()) {
        calls_.logClientMessage(session->handle(), kLogInformation, "%s",
                                std::string(viewText(kTextInactivityEnd)).c_str());
      }
      stopRoutine();
      break;
    }
    default:
      break;
  }
}

void RemoteControl::toggleCapture() {
  ControlSession* session = currentSession();
  if (session == nullptr) return;
  if (filter_->captured()) {
    captureOn_ = false;
  } else {
    session->keys().releaseModifiersOnAgent();
    captureOn_ = true;
  }
  updateCapture();
}

void RemoteControl::updateCapture() {
  filter_->setCaptureWanted(hotkeysEnabled_ && captureOn_);
}

int32_t RemoteControl::DragScreen() {
  if (currentSession() == nullptr) return 0;
  window_->startDrag();
  filter_->setDragMode(true);
  return 0;
}

int32_t RemoteControl::SendCtlAltDel() {
  ControlSession* session = currentSession();
  if (session == nullptr) return 0;
  if (session->osType() == kOsNoCtrlAltDel) {
    showNotice(kTextNoCtrlAltDel);
    return kResultNotForThisAgent;
  }
  // In order with the other special keys, which may still wait for the
  // session's keyboard types.
  session->keys().sendSpecialKey(input::KeyboardForwarder::SpecialKey::CtrlAltDel);
  window_->setFocus(Qt::OtherFocusReason);
  return 0;
}

int32_t RemoteControl::SendAltTab() {
  if (ControlSession* session = currentSession()) {
    session->keys().sendAltTab();
    window_->setFocus(Qt::OtherFocusReason);
  }
  return 0;
}

int32_t RemoteControl::SendCtlEsc() {
  if (ControlSession* session = currentSession()) {
    session->keys().sendCtrlEsc();
    window_->setFocus(Qt::OtherFocusReason);
  }
  return 0;
}

int32_t RemoteControl::ToggleKeyboardCapture() {
  toggleCapture();
  // The capture holds while the view has the keyboard focus; the caller's
  // click was somewhere else.
  if (currentSession() != nullptr) window_->setFocus(Qt::OtherFocusReason);
  return 0;
}

// ---- recording ----

int32_t RemoteControl::StartRecording(const char* bstrFile, int32_t nMinFreeMegabytes) {
  ControlSession* session = currentSession();
  if (session == nullptr) return kResultNoSession;
  recording::FileHeader header;
  header.keyframeIntervalMs = recording::kDefaultKeyframeIntervalMs;
  header.startedUnixMs = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
  const uint64_t minFree = uint64_t(std::max(nMinFreeMegabytes, 0)) << 20;
  std::string error;
  auto writer =
      recording::RecordingWriter::create(bstrFile ? bstrFile : "", header, minFree, error);
  if (!writer) {
    fire([error](IRemoteControlEvents& e) { e.RecordingStopped(error.c_str()); });
    return kResultCannotRecord;
  }
  const uint64_t generation = session->generation();
  session->recorder().start(std::move(writer), [this, generation](const std::string& reason) {
    // On the session thread: the operator hears of it on the interface's.
    sessionWork(generation, [this, reason] {
      fire([reason](IRemoteControlEvents& e) { e.RecordingStopped(reason.c_str()); });
    });
  });
  session->recorder().note(recording::MessageLevel::Information,
                           "Recording the session with " + agentName_ + ".");
  return 0;
}

int32_t RemoteControl::StopRecording() {
  if (ControlSession* session = currentSession()) session->recorder().stop();
  return 0;
}

// ---- texts ----

void RemoteControl::setStatus(uint32_t textNumber) {
  status_ = qText(textNumber);
  bool shown = true;
  {
    std::lock_guard guard(lock_);
    shown = settings_.showStatus;
  }
  window_->setStatus(status_, shown);
}

void RemoteControl::showNotice(uint32_t textNumber) {
  window_->showNotice(qText(textNumber));
}

// ---- clipboard ----

void RemoteControl::clipboardStart() {
  clipboard_.start(window_, &RemoteControl::clipboardSend, this);
}

int32_t RemoteControl::clipboardSend(int32_t type, uint8_t* buffer, int32_t length, void* context) {
  auto* control = static_cast<RemoteControl*>(context);
  if (type == kSendCallbackAnnounce) return control != nullptr ? 1 : 0;
  if (type != kSendCallbackData || control == nullptr || buffer == nullptr || length <= 0) {
    return 0;
  }
  std::lock_guard guard(control->lock_);
  if (!control->session_) return 0;
  buffer[0] = UP_CLIPBOARD_DATA;
  ViewSession& view = control->session_->view();
  view.upstream.sendDirect(view.transport, std::span<const uint8_t>(buffer, size_t(length)));
  return 1;
}

}  // namespace zel::remoteview
