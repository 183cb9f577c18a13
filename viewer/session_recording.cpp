#include "viewer/session_recording.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>
#include <ctime>

#include "remoteview/control/iremotecontrol.h"
#include "viewer/recording_dialog.h"
#include "viewer/remote_view_host.h"
#include "viewer/save_log_name.h"

namespace zel::viewer {

SessionRecording::SessionRecording(QWidget* frame, RemoteViewHost& host, QAction& action)
    : QObject(frame),
      frame_(frame),
      host_(host),
      action_(action),
      options_(loadRecordingOptions()) {
  action_.setChecked(false);
}

void SessionRecording::tell(const QString& text) {
  // Not modal: the session goes on behind it.
  auto* box =
      new QMessageBox(QMessageBox::Warning, frame_->windowTitle(), text, QMessageBox::Ok, frame_);
  box->setObjectName("recordingMessage");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void SessionRecording::command(const std::string& address) {
  if (recording_) {
    stop();
    return;
  }
  action_.setChecked(false);
  if (!host_.sessionRunning()) {
    tell(tr("Start remote control before recording the session."));
    return;
  }
  std::tm now{};
  const std::time_t t = std::time(nullptr);
  localtime_r(&t, &now);
  const QString folder =
      options_.folder.empty() ? QDir::homePath() : QString::fromStdString(options_.folder);
  const QString suggested =
      QString::fromStdString(automaticRecordingName(folder.toStdString(), address, now));
  QFileDialog dialog(frame_, tr("Record Session"), suggested,
                     tr("Session recordings (*.zelrec);;All files (*)"));
  dialog.setObjectName("recordFileDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("zelrec");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.selectFile(suggested);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  start(dialog.selectedFiles().first().toStdString());
}

bool SessionRecording::start(const std::string& path) {
  remoteview::IRemoteControl* control = host_.control();
  if (control == nullptr || !host_.sessionRunning()) {
    tell(tr("Start remote control before recording the session."));
    return false;
  }
  // A failure is told by the control's event, with its reason.
  if (control->StartRecording(path.c_str(), int32_t(options_.minFreeMegabytes)) != 0) {
    return false;
  }
  recording_ = true;
  file_ = path;
  action_.setChecked(true);
  return true;
}

void SessionRecording::stop() {
  if (recording_ && host_.control() != nullptr) host_.control()->StopRecording();
  recording_ = false;
  action_.setChecked(false);
}

void SessionRecording::sessionStarted(const std::string& address) {
  if (!options_.recordEverySession || recording_) return;
  std::tm now{};
  const std::time_t t = std::time(nullptr);
  localtime_r(&t, &now);
  // Never over another recording: a name that is taken gets "-2", "-3", ...
  const auto file = createUniqueFile(automaticRecordingName(options_.folder, address, now));
  if (!file) {
    tell(tr("The session cannot be recorded in the folder %1.")
             .arg(QString::fromStdString(options_.folder)));
    return;
  }
  start(*file);
}

void SessionRecording::sessionEnded() {
  recording_ = false;
  action_.setChecked(false);
}

void SessionRecording::stoppedByControl(const std::string& reason) {
  recording_ = false;
  action_.setChecked(false);
  tell(QString::fromStdString(reason));
}

void SessionRecording::showSettings() {
  RecordingDialog dialog(options_, frame_);
  dialog.setObjectName("recordingDialog");
  if (dialog.exec() != QDialog::Accepted) return;
  options_ = dialog.options();
  (void)saveRecordingOptions(options_);
}

}  // namespace zel::viewer
