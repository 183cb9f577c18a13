// The remote execute bar of the toolbar: the "Run:" label, the command-line
// box with its remembered command lines ("Apps" under the file-transfer
// key, at most 10 once changed), and the Run and Browse buttons. Programs
// run through the file-transfer browser library's remote-execute session,
// opened for the frame's current address when first needed and stopped
// when the address changes or the frame closes. While a program runs, its
// status is polled once a second until it ends (the library logs its start
// and end in the session messages).
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "viewer/address_box.h"
#include "viewer/file_transfer_library.h"

class QAction;
class QLabel;
class QToolBar;

namespace zel::viewer {

inline constexpr std::string_view kFileTransferKey =
    "SOFTWARE\\Omrex\\Korvane\\Remote Control\\File Transfer";

// Whether a started session allows remote execution: an agent newer than
// version 2064 and the right to run programs (when `versionOnly`, as for a
// bar added while connected, the version alone decides).
bool remoteExecuteAllowed(int32_t agentVersion, int32_t viewerRights, bool versionOnly);

// The command-line box: the address box's keys (Enter runs, Tab moves to
// the other box, Up and Down open the list, Delete removes an entry of the
// open list); picking an entry only puts it into the box.
class ExecuteBox : public AddressBox {
  Q_OBJECT

 public:
  explicit ExecuteBox(QWidget* parent = nullptr);
  std::string commandLine() const;

 protected:
  bool event(QEvent* event) override;
};

class RemoteExecuteBar : public QObject {
  Q_OBJECT

 public:
  // `currentAddress` gives the frame's current agent address.
  RemoteExecuteBar(QToolBar* toolbar, QWidget* frame, const RemoteExecuteFunctions& functions,
                   std::function<std::string()> currentAddress);
  ~RemoteExecuteBar() override;

  // Adds the four items to the toolbar and loads the remembered command
  // lines; remove() saves them and takes the items away.
  void build();
  void remove();
  bool present() const { return box_ != nullptr; }

  // Greys or restores the items; the box's text goes when disabled.
  void setAllowed(bool allowed);
  void run();
  void browse();
  // Adds the bar when missing, then gives the box the focus.
  void focusBox();
  // Ends the execute session (address change, frame closing).
  void stopSession();

  ExecuteBox* box() const { return box_; }
  QAction* runAction() const { return runAction_; }
  QAction* browseAction() const { return browseAction_; }
  bool polling() const { return statusTimer_.isActive(); }
  bool hasSession() const { return session_ != nullptr; }
  const std::string& sessionAddress() const { return sessionAddress_; }

 signals:
  // Tab in the box: the frame moves the focus to the address box.
  void tabPressed();

 private:
  void ensureSession();
  void updateRun();
  void pollStatus();

  QToolBar* toolbar_;
  QWidget* frame_;
  RemoteExecuteFunctions functions_;
  std::function<std::string()> currentAddress_;

  QPointer<QLabel> label_;
  QPointer<ExecuteBox> box_;
  QAction* labelAction_ = nullptr;
  QAction* boxAction_ = nullptr;
  QAction* runAction_ = nullptr;
  QAction* browseAction_ = nullptr;
  bool allowed_ = true;

  void* session_ = nullptr;
  std::string sessionAddress_;
  ExecStatus status_;
  QTimer statusTimer_;
};

}  // namespace zel::viewer
