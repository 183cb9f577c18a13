#include "viewer/recording_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zel::viewer {

RecordingDialog::RecordingDialog(const RecordingOptions& options, QWidget* owner) : QDialog(owner) {
  setWindowTitle(tr("Recording Settings"));
  every_ = new QCheckBox(tr("&Record every remote control session automatically"));
  every_->setChecked(options.recordEverySession);
  folder_ = new QLineEdit(QString::fromStdString(options.folder));
  auto* browse = new QPushButton(tr("&Browse..."));
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("Recording Folder"), folder_->text());
    if (!chosen.isEmpty()) folder_->setText(chosen);
  });
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(browse);
  freeSpace_ = new QSpinBox;
  freeSpace_->setRange(int(kMinFreeMegabytesLowest), int(kMinFreeMegabytesHighest));
  freeSpace_->setSuffix(tr(" MB"));
  freeSpace_->setValue(int(options.minFreeMegabytes));
  auto* form = new QFormLayout;
  form->addRow(tr("&Folder:"), folderRow);
  form->addRow(tr("&Stop recording when less is free than:"), freeSpace_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(every_);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

RecordingOptions RecordingDialog::options() const {
  RecordingOptions o;
  o.recordEverySession = every_->isChecked();
  o.folder = folder_->text().trimmed().toStdString();
  o.minFreeMegabytes = uint32_t(freeSpace_->value());
  return o;
}

void RecordingDialog::accept() {
  if (every_->isChecked() && !QFileInfo(folder_->text().trimmed()).isDir()) {
    QMessageBox::warning(this, windowTitle(), tr("Choose an existing folder for the recordings."));
    folder_->setFocus();
    return;
  }
  QDialog::accept();
}

}  // namespace zel::viewer
