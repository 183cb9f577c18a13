// The operator's confirmation before a link or another program opens the
// viewer on an address: "Connect" or "Cancel", and "Do not ask again for
// this address", which the operator's settings remember
// (trusted_addresses.h). A trusted address is confirmed at once.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;

namespace zel::launchers {

struct LaunchRequest;

class ConnectConfirmation : public QDialog {
  Q_OBJECT
 public:
  // Calls `done` with the answer: at once for a trusted address, otherwise
  // when the operator has answered the dialog (shown without blocking; it
  // deletes itself).
  static void ask(const LaunchRequest& request, std::function<void(bool)> done);
  // Cancels and deletes every confirmation still open, at once: a library
  // that showed them calls this before it is unloaded.
  static void cancelAll();

 private:
  ConnectConfirmation(const LaunchRequest& request, std::function<void(bool)> done);
  void answered(int result);

  std::string address_;
  std::function<void(bool)> done_;
  QCheckBox* remember_ = nullptr;
};

}  // namespace zel::launchers
