#include "transport/dialogs/permission_wait_dialog.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zel::transport::dialogs {

namespace {

// Escape means Cancel here (as the button), while closing the window from
// its frame ends the wait without an answer.
class EscapeIsCancel : public QObject {
 public:
  explicit EscapeIsCancel(QPushButton* cancel) : cancel_(cancel) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      cancel_->click();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPushButton* cancel_;
};

}  // namespace

int32_t waitForPermission(QWidget* owner, const ZelUiPermissionWait& wait) {
  // On the heap: the owner may be deleted while the dialog runs, and takes
  // its child dialog with it; exec() then returns and the guard is null.
  QPointer<QDialog> guard = new QDialog(owner);
  QDialog& dialog = *guard;
  dialog.setObjectName(QStringLiteral("permissionWaitDialog"));
  dialog.setWindowTitle(QString::fromUtf8(wait.caption));
  dialog.setModal(true);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QString::fromUtf8(wait.text), &dialog));
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* cancel = new QPushButton(QString::fromUtf8(wait.cancelText), &dialog);
  cancel->setObjectName(QStringLiteral("cancel"));
  row->addWidget(cancel);
  row->addStretch();
  layout->addLayout(row);
  EscapeIsCancel escape(cancel);
  dialog.installEventFilter(&escape);

  int32_t status = wait.closedStatus;
  bool over = false;
  QTimer timer;
  timer.setInterval(static_cast<int>(wait.intervalMs));
  QObject::connect(&timer, &QTimer::timeout, &dialog, [&] {
    if (over) return;
    // No second tick while this one polls or shows its warning.
    timer.stop();
    int32_t result = wait.closedStatus;
    const char* notice = nullptr;
    if (wait.tick(wait.context, &result, &notice) != 1) {
      if (!over) timer.start();
      return;
    }
    over = true;
    status = result;
    if (notice != nullptr) {
      QMessageBox::warning(owner, QString::fromUtf8(wait.caption), QString::fromUtf8(notice));
    }
    dialog.accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
    if (over) return;
    over = true;
    timer.stop();
    status = wait.cancel(wait.context);
    dialog.accept();
  });
  QObject::connect(&dialog, &QDialog::rejected, &dialog, [&] {
    over = true;
    timer.stop();
  });
  timer.start();
  dialog.exec();
  timer.stop();
  delete guard.data();
  return status;
}

}  // namespace zel::transport::dialogs
