// The viewer's side of session recording: the Record command (Tools menu and
// toolbar) that asks for a file and records the remote-control session into
// it until chosen again or the session ends, the automatic recording of
// every session into the folder of the options, and the message when a
// recording cannot start or stops by itself (its disk nearly full).
#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "viewer/recording_options.h"

class QAction;
class QWidget;

namespace zel::viewer {

class RemoteViewHost;

class SessionRecording final : public QObject {
  Q_OBJECT

 public:
  // `action` is the checkable Record command; its check mark follows the
  // recording.
  SessionRecording(QWidget* frame, RemoteViewHost& host, QAction& action);

  const RecordingOptions& options() const { return options_; }
  bool recording() const { return recording_; }
  // The file being (or last) recorded into.
  const std::string& file() const { return file_; }

  // The Record command: stops the recording, or asks for a file and starts
  // one (only while the remote view runs).
  void command(const std::string& address);
  // Starts recording into `path`; false after saying why it cannot.
  bool start(const std::string& path);
  void stop();
  // The remote view's session started or ended.
  void sessionStarted(const std::string& address);
  void sessionEnded();
  // The control stopped a recording (or could not start one) and says why.
  void stoppedByControl(const std::string& reason);
  // Options > Recording Settings.
  void showSettings();

 private:
  void tell(const QString& text);

  QWidget* frame_;
  RemoteViewHost& host_;
  QAction& action_;
  RecordingOptions options_;
  bool recording_ = false;
  std::string file_;
};

}  // namespace zel::viewer
