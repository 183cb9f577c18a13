#include "launchers/connect_confirmation.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "launchers/launch_texts.h"
#include "launchers/launch_url.h"
#include "launchers/trusted_addresses.h"

namespace zel::launchers {

void ConnectConfirmation::ask(const LaunchRequest& request, std::function<void(bool)> done) {
  if (isTrustedAddress(request.address)) {
    done(true);
    return;
  }
  auto* dialog = new ConnectConfirmation(request, std::move(done));
  dialog->open();
  // The question comes from another program: bring it before the operator.
  dialog->raise();
  dialog->activateWindow();
}

void ConnectConfirmation::cancelAll() {
  if (QCoreApplication::instance() == nullptr) return;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<ConnectConfirmation*>(window)) {
      dialog->setAttribute(Qt::WA_DeleteOnClose, false);
      dialog->reject();
      delete dialog;
    }
  }
  // Dialogs answered before are waiting for their deferred deletion.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ConnectConfirmation::ConnectConfirmation(const LaunchRequest& request,
                                         std::function<void(bool)> done)
    : address_(request.address), done_(std::move(done)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(
      QString::fromUtf8(kConfirmCaption.data(), static_cast<qsizetype>(kConfirmCaption.size())));
  const QString address = QString::fromStdString(request.address);
  const QString tool = QString::fromStdString(request.tool);
  auto* text =
      new QLabel(tr("A link or another program asks to open the remote control viewer on the agent "
                    "<b>%1</b> and start %2.<br><br>Connect only if you expect this.")
                     .arg(address.toHtmlEscaped(), tool.toHtmlEscaped()),
                 this);
  text->setTextFormat(Qt::RichText);
  text->setWordWrap(true);
  remember_ = new QCheckBox(tr("&Do not ask again for %1").arg(address), this);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* connectButton = buttons->addButton(tr("C&onnect"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  connectButton->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(remember_);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(this, &QDialog::finished, this, &ConnectConfirmation::answered);
  connectButton->setFocus();
}

void ConnectConfirmation::answered(int result) {
  const bool confirmed = result == QDialog::Accepted;
  if (confirmed && remember_->isChecked()) trustAddress(address_);
  if (done_) std::exchange(done_, nullptr)(confirmed);
}

}  // namespace zel::launchers
