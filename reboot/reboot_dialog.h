// The dialog "Reboot the Remote Computer": the time-out (a time in the
// user's time format), the message for the remote user and whether to save
// both. OK with a time-out that does not read beeps, selects the time-out
// and keeps the dialog open.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "reboot/reboot_settings.h"
#include "reboot/reboot_timeout.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace zel::reboot {

class RebootDialog final : public QDialog {
  Q_OBJECT

 public:
  // `layout`: the user's time format; `saved`: the remembered values (an
  // empty time-out text shows 10 seconds).
  RebootDialog(const TimeLayout& layout, const RebootSettings& saved, QWidget* parent = nullptr);

  // After OK: the time-out in seconds and as shown, the prompt and the save
  // flag.
  uint32_t timeoutSeconds() const { return seconds_; }
  RebootSettings values() const;

  QLineEdit* timeoutEdit() const { return timeout_; }
  QPlainTextEdit* promptEdit() const { return prompt_; }
  QCheckBox* saveBox() const { return save_; }

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void limitPrompt();

  const TimeLayout layout_;
  QLineEdit* timeout_;
  QPlainTextEdit* prompt_;
  QCheckBox* save_;
  uint32_t seconds_ = 0;
};

// The layout of the user's time format (Qt's default locale).
TimeLayout userTimeLayout();

}  // namespace zel::reboot
