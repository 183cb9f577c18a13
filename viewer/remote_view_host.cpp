#include "viewer/remote_view_host.h"

#include <QCoreApplication>
#include <QPalette>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "viewer/command_ids.h"
#include "viewer/connection_notice.h"
#include "viewer/scale_memory.h"

namespace zel::viewer {

// Each handler notes what it means for the host, posts the message to the
// frame and returns; the frame does the rest on its thread.
class RemoteViewHost::Sink final : public remoteview::IRemoteControlEvents {
 public:
  explicit Sink(RemoteViewHost& host) : host_(host) {}
  void KeyboardHooked(int32_t bHooked) override {
    host_.poster_(frame_message::kKeyboardHooked, bHooked ? 1 : 0, 0);
  }
  void SessionStarted(int32_t nConnectState) override {
    host_.running_ = nConnectState == 0;
    host_.poster_(frame_message::kViewSessionStarted, 0, nConnectState);
  }
  void SessionEnded() override {
    host_.running_ = false;
    host_.poster_(frame_message::kViewSessionEnded, 0, 0);
  }
  void SuperMaximize(int32_t bDoMax) override {
    host_.poster_(frame_message::kSuperMaximize, bDoMax ? 1 : 0, 0);
  }
  void RecordingStopped(const char* bstrReason) override {
    host_.recordingReasons_.emplace_back(bstrReason ? bstrReason : "");
    host_.poster_(frame_message::kRecordingStopped, 0, 0);
  }

 private:
  RemoteViewHost& host_;
};

RemoteViewHost::RemoteViewHost(Poster poster, QWidget* parent)
    : QWidget(parent), poster_(std::move(poster)), sink_(std::make_unique<Sink>(*this)) {
  setObjectName("remoteViewHost");
  setAutoFillBackground(true);
  QPalette shade = palette();
  shade.setColor(QPalette::Window, QColor(64, 64, 64));
  setPalette(shade);
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Not in the layout: it floats over the view's place.
  notice_ = new ConnectionNotice(this);
}

void RemoteViewHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeNotice();
}

void RemoteViewHost::showNotice(const ConnectionView& view) {
  notice_->present(view);
  placeNotice();
}

void RemoteViewHost::placeNotice() {
  const int margin = 24;
  const int width = std::clamp(this->width() - 2 * margin, 120, 560);
  const int height = std::min(notice_->heightForWidth(width) > 0 ? notice_->heightForWidth(width)
                                                                 : notice_->sizeHint().height(),
                              std::max(this->height() - 2 * margin, 60));
  notice_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

RemoteViewHost::~RemoteViewHost() {
  queuedStart_.reset();
  if (control_) control_->StopSession();
  // The worker's start was cancelled. It may still wait for a dialog of the
  // connect on this thread, so events are served until it is done.
  while (!workerFinished_) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  }
  if (worker_.joinable()) worker_.join();
  releaseControl();
}

bool RemoteViewHost::createControl() {
  if (control_) return true;
  update();
  control_ = components::create<remoteview::IRemoteControl>(kRemoteViewProgId);
  if (!control_) return false;
  QWidget* view = control_->widget();
  if (view == nullptr) {
    control_.reset();
    return false;
  }
  layout()->addWidget(view);
  setFocusProxy(view);
  view->show();
  notice_->raise();
  sinkCookie_ = control_->Advise(sink_.get());
  return true;
}

void RemoteViewHost::releaseControl() {
  if (!control_) return;
  if (sinkCookie_ != 0) control_->Unadvise(sinkCookie_);
  sinkCookie_ = 0;
  setFocusProxy(nullptr);
  // The widget belongs to the control, which deletes it.
  if (QWidget* view = control_->widget()) view->setParent(nullptr);
  control_.reset();
}

bool RemoteViewHost::start(const std::string& address, const ViewerSettings& settings,
                           const HotkeyTable& hotkeys) {
  if (!createControl()) return false;
  control_->SetClientAddress(address.c_str());
  StartRequest request{settings, hotkeys, loadScaleMode(address)};
  if (workerRunning_) {
    queuedStart_ = request;
    stopAfterWorker_ = false;
    return true;
  }
  launchWorker(request);
  return true;
}

void RemoteViewHost::launchWorker(StartRequest request) {
  workerRunning_ = true;
  workerFinished_ = false;
  remoteview::IRemoteControl* view = control_.get();
  worker_ = std::thread([this, view, request] {
    {
      std::lock_guard guard(viewLock_);
      const ViewerSettings& s = request.settings;
      const std::pair<uint32_t, uint32_t> settingsInOrder[] = {
          {setting_id::kForce16Colors, s.force16Colors},
          {setting_id::kSuppressWallpaper, s.suppressWallpaper},
          {setting_id::kAutoScroll, s.autoScroll},
          {setting_id::kBlankClientScreen, s.blankClientScreen},
          {setting_id::kInputLockout, s.inputLockout},
          {setting_id::kJpegQuality, s.jpegQuality},
          {setting_id::kColorDepth, s.colorDepth},
          {setting_id::kSyncClipboards, s.syncClipboards},
          {setting_id::kEndOfSessionLock, s.endOfSessionLock},
          {setting_id::kViewScale, request.viewScale},
      };
      for (const auto& [id, value] : settingsInOrder)
        view->SetSetting(id, int32_t(value));
      for (size_t i = 0; i < request.hotkeys.size(); ++i) {
        view->SetSetting(setting_id::kHotkey, int32_t(hotkeySetting(i, request.hotkeys[i])));
      }
      view->StartSession();
    }
    QMetaObject::invokeMethod(
        this, [this] { workerDone(); }, Qt::QueuedConnection);
    workerFinished_ = true;
  });
}

void RemoteViewHost::workerDone() {
  if (worker_.joinable()) worker_.join();
  workerRunning_ = false;
  if (stopAfterWorker_ && control_) control_->StopSession();
  stopAfterWorker_ = false;
  if (queuedStart_) {
    StartRequest request = *queuedStart_;
    queuedStart_.reset();
    launchWorker(request);
    return;
  }
  // The keys pressed while it started go to the session it began (a view
  // whose start failed has no session and sends nothing).
  std::vector<int> keys;
  keys.swap(pendingKeys_);
  if (!control_ || keys.empty()) return;
  std::lock_guard guard(viewLock_);
  for (int commandId : keys)
    deliver(commandId);
}

void RemoteViewHost::stop() {
  queuedStart_.reset();
  pendingKeys_.clear();
  if (!control_) return;
  // Cancels a start still connecting; a start between its settings and
  // its connect is stopped again once the worker is done.
  if (workerRunning_) stopAfterWorker_ = true;
  control_->StopSession();
}

void RemoteViewHost::sendSetting(uint32_t setting, uint32_t value) {
  if (!viewExists()) return;
  control_->SetSetting(setting, int32_t(value));
}

void RemoteViewHost::sendCommand(int commandId) {
  if (!viewExists()) return;
  if (workerRunning_) {
    // The worker holds the lock until the view's session has begun; the
    // frame's thread does not wait for it. The special keys are sent when
    // it is done; the screen drag needs a shown screen and is dropped.
    constexpr size_t kMaxPendingKeys = 16;
    if (commandId != command::kMoveRemoteScreen && pendingKeys_.size() < kMaxPendingKeys) {
      pendingKeys_.push_back(commandId);
    }
    return;
  }
  std::lock_guard guard(viewLock_);
  deliver(commandId);
}

void RemoteViewHost::deliver(int commandId) {
  switch (commandId) {
    case command::kSendCtrlAltDel:
      control_->SendCtlAltDel();
      break;
    case command::kSendAltTab:
      control_->SendAltTab();
      break;
    case command::kSendCtrlEsc:
      control_->SendCtlEsc();
      break;
    case command::kMoveRemoteScreen:
      control_->DragScreen();
      break;
    case command::kToggleKeyboardCapture:
      control_->ToggleKeyboardCapture();
      break;
    default:
      break;
  }
}

}  // namespace zel::viewer
