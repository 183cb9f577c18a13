#include "viewer/session_info_pane.h"

#include <QWidget>

#include "viewer/command_ids.h"

namespace zel::viewer {

// Each handler only posts the message to the frame and returns, so that all
// real work happens on the frame's thread after the event.
class SessionInfoPane::Sink final : public sessinfo::IsessinfoEvents {
 public:
  explicit Sink(Poster poster) : poster_(std::move(poster)) {}
  void SessionStarted(int32_t nConnectState) override {
    poster_(frame_message::kInfoSessionStarted, nConnectState);
  }
  void SessionEnded() override { poster_(frame_message::kInfoSessionEnded, 0); }

 private:
  Poster poster_;
};

SessionInfoPane::SessionInfoPane(const QString& title, Poster poster, QWidget* parent)
    : QDockWidget(title, parent), sink_(std::make_unique<Sink>(std::move(poster))) {
  setObjectName(kSessionInfoPaneName);
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
              QDockWidget::DockWidgetFloatable);
  control_ = components::create<sessinfo::Isessinfo>(kSessionInfoProgId);
  if (!control_) return;
  QWidget* widget = control_->widget();
  if (widget == nullptr) {
    control_.reset();
    return;
  }
  setWidget(widget);
  sinkCookie_ = control_->Advise(sink_.get());
}

SessionInfoPane::~SessionInfoPane() {
  releaseControl();
}

void SessionInfoPane::releaseControl() {
  if (!control_) return;
  if (sinkCookie_ != 0) control_->Unadvise(sinkCookie_);
  sinkCookie_ = 0;
  // The widget belongs to the control, which deletes it.
  if (QWidget* hosted = widget()) hosted->setParent(nullptr);
  setWidget(nullptr);
  control_.reset();
}

}  // namespace zel::viewer
