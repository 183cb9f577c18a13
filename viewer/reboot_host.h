// The reboot control of the frame: made anew for each reboot request as a
// zero-size child of the frame, given the current address, started and asked
// to reboot (with its dialog); destroyed by the next request, an address
// change or the frame's close.
#pragma once

#include <QObject>
#include <string>

#include "platform/components/component_factory.h"
#include "reboot/izelreboot.h"

class QWidget;

namespace zel::viewer {

inline constexpr const char* kRebootProgId = "Zelrestart.zelreboot.1";

class RebootHost final : public QObject {
  Q_OBJECT

 public:
  explicit RebootHost(QWidget& frame);
  ~RebootHost() override;

  // Tools > Reboot.
  void request(const std::string& address);
  // Stops and deletes the control, if any (once its dialog has closed, when
  // one is open).
  void destroy();
  // Tool activation: focuses the control; false when there is none.
  bool focus();
  bool exists() const { return static_cast<bool>(control_); }

 private:
  QWidget& frame_;
  components::ComponentPtr<reboot::Izelreboot> control_;
  bool asking_ = false;          // RebootNow runs (its dialog is open)
  bool destroyPending_ = false;  // destroy() came while it ran
};

}  // namespace zel::viewer
