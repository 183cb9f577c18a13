// The docking pane "Session Info" that hosts the session-information control
// (created by ProgID) and the sink that turns its events into messages
// posted to the frame.
#pragma once

#include <QDockWidget>
#include <functional>
#include <memory>

#include "platform/components/component_factory.h"
#include "sessioninfo/isessinfo.h"

namespace zel::viewer {

inline constexpr const char* kSessionInfoProgId = "Zelstats.SessInfo.1";
inline constexpr const char* kSessionInfoPaneName = "Session Info";

class SessionInfoPane final : public QDockWidget {
  Q_OBJECT

 public:
  // Posts (message, state) to the frame; called on the frame's thread.
  using Poster = std::function<void(int message, int32_t state)>;

  // Creates the control; `valid()` tells whether that worked.
  SessionInfoPane(const QString& title, Poster poster, QWidget* parent);
  ~SessionInfoPane() override;

  bool valid() const { return control_ && sinkCookie_ != 0; }
  sessinfo::Isessinfo* control() const { return control_.get(); }

  // Deletes the control before the pane goes (its widget is a child here).
  void releaseControl();

 private:
  class Sink;
  std::unique_ptr<Sink> sink_;
  components::ComponentPtr<sessinfo::Isessinfo> control_;
  uint32_t sinkCookie_ = 0;
};

}  // namespace zel::viewer
