#include "reboot/reboot_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTextCursor>

#include "reboot/reboot_wire.h"
#include "reboot/restart_texts.h"

namespace zel::reboot {

namespace {

QString qText(uint32_t number) {
  const std::string_view text = restartText(number);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TimeLayout userTimeLayout() {
  return timeLayoutOf(QLocale().timeFormat(QLocale::LongFormat).toStdString());
}

RebootDialog::RebootDialog(const TimeLayout& layout, const RebootSettings& saved, QWidget* parent)
    : QDialog(parent),
      layout_(layout),
      timeout_(new QLineEdit(this)),
      prompt_(new QPlainTextEdit(this)),
      save_(new QCheckBox(qText(text_number::kSaveSettings), this)) {
  setObjectName("rebootDialog");
  setWindowTitle(qText(text_number::kDialogTitle));
  timeout_->setObjectName("timeout");
  prompt_->setObjectName("prompt");
  save_->setObjectName("saveSettings");
  timeout_->setMaxLength(kTimeoutTextLimit);
  // Digits and the characters of the time separator only.
  const QString separator = QRegularExpression::escape(QString::fromStdString(layout_.separator));
  timeout_->setValidator(
      new QRegularExpressionValidator(QRegularExpression("[0-9" + separator + "]*"), timeout_));
  TimeoutValue shown;
  shown.seconds = static_cast<int>(kDefaultDialogTimeoutSeconds);
  timeout_->setText(saved.timeoutText.empty()
                        ? QString::fromStdString(formatTimeout(shown, layout_))
                        : QString::fromStdString(saved.timeoutText));
  prompt_->setPlainText(QString::fromStdString(saved.prompt));
  prompt_->setTabChangesFocus(true);
  save_->setChecked(saved.save);
  connect(prompt_, &QPlainTextEdit::textChanged, this, &RebootDialog::limitPrompt);

  auto* timeoutLabel = new QLabel(qText(text_number::kTimeoutLabel), this);
  timeoutLabel->setBuddy(timeout_);
  auto* promptLabel = new QLabel(qText(text_number::kPromptLabel), this);
  promptLabel->setBuddy(prompt_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &RebootDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &RebootDialog::reject);
  auto* grid = new QGridLayout(this);
  grid->addWidget(timeoutLabel, 0, 0);
  grid->addWidget(timeout_, 0, 1);
  grid->addWidget(promptLabel, 1, 0, 1, 2);
  grid->addWidget(prompt_, 2, 0, 1, 2);
  grid->addWidget(save_, 3, 0, 1, 2);
  grid->addWidget(buttons, 4, 0, 1, 2);
  timeout_->setFocus();
  timeout_->selectAll();
}

void RebootDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The operator types the time-out at once, whatever window had the focus.
  activateWindow();
  timeout_->setFocus();
  timeout_->selectAll();
}

void RebootDialog::limitPrompt() {
  const QString text = prompt_->toPlainText();
  if (text.size() <= static_cast<qsizetype>(kPromptLimit)) return;
  prompt_->setPlainText(text.left(static_cast<qsizetype>(kPromptLimit)));
  prompt_->moveCursor(QTextCursor::End);
}

RebootSettings RebootDialog::values() const {
  return RebootSettings{timeout_->text().toStdString(), prompt_->toPlainText().toStdString(),
                        save_->isChecked()};
}

void RebootDialog::accept() {
  const TimeoutValue value = parseTimeout(timeout_->text().toStdString(), layout_);
  if (!value.valid) {
    QApplication::beep();
    timeout_->setFocus();
    timeout_->selectAll();
    return;
  }
  timeout_->setText(QString::fromStdString(formatTimeout(value, layout_)));
  seconds_ = value.totalSeconds();
  QDialog::accept();
}

}  // namespace zel::reboot
