#include "remoteview/control/control_session.h"

#include <array>
#include <cstdio>

#include "gdi/display.h"
#include "remoteview/control/clipboard_binding.h"
#include "remoteview/control/viewer_registry.h"
#include "remoteview/input/key_codes.h"
#include "remoteview/input/keyboard_types.h"
#include "remoteview/input/local_keyboard.h"
#include "remoteview/input/synthetic_input.h"
#include "remoteview/session/session_loop.h"
#include "remoteview/session/view_texts.h"

namespace zel::remoteview {
namespace {

constexpr uint32_t kLogInformation = 64;
constexpr int32_t kNameSize = 256;
// The agent's architecture code whose bits 8..14 name the NEC machines.
constexpr int32_t kNecArchitecture = 2;
constexpr int32_t kTypeJapanese106 = 3;
constexpr int32_t kTypeNec = 6;
// Time the agent gets for the last records before the handle closes.
constexpr auto kLastRecordsPause = std::chrono::milliseconds(100);

bool forControlWindow(WindowMessage message) {
  return message == WindowMessage::SessionEnded || message == WindowMessage::ClipboardStart ||
         message == WindowMessage::ClipboardReady || message == WindowMessage::InactivityEnd;
}

}  // namespace

void ControlSession::Host::post(WindowMessage message, intptr_t wParam, intptr_t lParam) {
  if (forControlWindow(message)) {
    session_.owner_.sessionMessage(session_.generation_, uint32_t(message), wParam);
    return;
  }
  window_.post(message, wParam, lParam);
}

void ControlSession::Host::movePointer(gdi::Point screenPoint) {
  session_.synthetic_.notePointerMove(screenPoint);
  window_.movePointer(screenPoint);
}

ControlSession::ControlSession(const Parts& parts, ClientHandle handle, uint64_t generation)
    : calls_(parts.calls),
      synthetic_(parts.synthetic),
      localKeyboard_(parts.keyboard),
      clipboard_(parts.clipboard),
      owner_(parts.owner),
      handle_(handle),
      generation_(generation),
      osType_(parts.calls.getClientOSType(handle)),
      version_(parts.calls.getClientVersion(handle)),
      transport_(parts.calls.makeTransport(handle)),
      recorder_(*transport_),
      host_(*this, parts.window),
      view_(recorder_, host_, gdi::Display::trueColor(), this),
      keys_(view_, parts.hotkeys, *this, parts.keyboard, parts.synthetic),
      mouse_(view_) {
  recorder_.attach(&view_);
}

ControlSession::~ControlSession() {
  if (thread_.joinable()) {
    requestStop();
    go();
    thread_.join();
  }
  calls_.closeClientHandle(handle_);
}

void ControlSession::start(std::function<void(const SessionSetup&)> onSetUp) {
  thread_ = calls_.startThread([this, onSetUp = std::move(onSetUp)] {
    {
      std::unique_lock lock(stateLock_);
      stateChanged_.wait(lock, [this] { return go_; });
    }
    run(onSetUp);
  });
}

void ControlSession::go() {
  {
    std::lock_guard lock(stateLock_);
    go_ = true;
  }
  stateChanged_.notify_all();
}

bool ControlSession::waitEnded(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(stateLock_);
    if (!stateChanged_.wait_for(lock, timeout, [this] { return ended_; })) return false;
  }
  if (thread_.joinable()) thread_.join();
  return true;
}

void ControlSession::run(const std::function<void(const SessionSetup&)>& onSetUp) {
  const SessionSetup setup = setUp();
  if (onSetUp) {
    owner_.sessionWork(generation_, [onSetUp, setup] { onSetUp(setup); });
  }
  runSessionLoop(view_);
  cleanUp();
  {
    std::lock_guard lock(stateLock_);
    ended_ = true;
  }
  stateChanged_.notify_all();
  // Whoever joins the thread waits for this call to return.
  owner_.sessionThreadEnded(generation_);
}

SessionSetup ControlSession::setUp() {
  SessionSetup setup;
  std::array<char, kNameSize> name{};
  calls_.getClientDescriptiveName(handle_, name.data(), kNameSize);
  setup.agentName = name.data();
  const int32_t architecture = calls_.getClientArchitectureType(handle_);

  const bool japanese = input::consoleCodePage() == input::kJapaneseCodePage;
  const ViewerRegistry registry = readViewerRegistry(japanese);
  SessionSettings& settings = view_.settings;
  settings.force16 = settings.force16 || registry.force16Colours;
  settings.suppressWallpaper = settings.suppressWallpaper || registry.suppressWallpaper;
  settings.maxPacketSize = registry.maxPacketSize;
  settings.superMaximizedSetting = registry.superMaximized;
  setup.hotkeysEnabled = registry.hotkeysEnabled;
  setup.biosKeyboardStuffing = registry.biosKeyboardStuffing;
  settings.biosKeyboardStuffing = settings.biosKeyboardStuffing || registry.biosKeyboardStuffing;
  settings.textCellWidth = registry.textCellWidth;
  settings.textCellHeight = registry.textCellHeight;

  if (japanese) {
    const int32_t local = input::keyboardTypeFromSubtype(localKeyboard_.subtype());
    int32_t agent = int32_t(registry.clientKeyboardType);
    if (agent == 0) {
      agent = ((architecture >> 8) & 0x7F) == kNecArchitecture ? kTypeNec : kTypeJapanese106;
    }
    setup.localKeyboardType = local;
    setup.agentKeyboardType = agent;
    setup.agentTypeFromOrders = registry.clientKeyboardType == 0;
  }

  calls_.logClientMessage(handle_, kLogInformation, "%s",
                          std::string(viewText(kTextKeyboardFilter)).c_str());
  // The keyboard filter service itself is opened on the user-interface
  // thread once the window has the session (driver_capture.cpp).
  return setup;
}

void ControlSession::cleanUp() {
  const std::array<uint8_t, 4> altUp = input::keyRecord(input::kVkMenu | input::kKeyReleaseBit,
                                                        input::kScanAlt | input::kScanReleaseBit);
  view_.upstream.append(altUp);
  if (view_.upstream.flush(*transport_)) std::this_thread::sleep_for(kLastRecordsPause);
}

bool ControlSession::clipboardAvailable() const {
  return clipboard_.available();
}

void ControlSession::clipboardData(ViewSession&, std::span<const uint8_t> order) {
  clipboard_.handleData(order);
}

void ControlSession::postCommand(uint32_t message) {
  owner_.sessionMessage(generation_, message, 0);
}

void ControlSession::runOnUiThread(std::function<void()> work) {
  owner_.sessionWork(generation_, std::move(work));
}

}  // namespace zel::remoteview
