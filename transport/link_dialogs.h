// zellink's dialogs and message boxes. In a process that runs a Qt user
// interface they are shown by the dialog library ("zellinkui.dll"), loaded on
// first need; in any other process nothing is shown: credentials come from
// the provider the caller installed (none means Cancel), and the permission
// wait runs without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/records.h"
#include "transport/zellink.h"

namespace zel::transport {

enum class MessageKind : int32_t { kInformation = 0, kWarning = 1, kError = 2 };

// True when this process runs a Qt user interface and the dialog library
// is there.
bool userInterfaceAvailable();

// A message box captioned with zellink's caption, owned by `owner` (null:
// the active window); nothing without a user interface.
void showMessageBox(void* owner, std::string_view text, MessageKind kind);

// Asks for the account to use with the agent `address`. "ondemand" in the
// record's password hides the explanation (the core service asks) and is
// cleared. True and the record filled for OK; false for Cancel.
bool askForCredentials(void* owner, std::string_view address, shared::CredentialsRecord& record);

// The "Password Required" dialog for the NetWare account `user` on
// `server`: the password given (at most 78 characters), or nothing for
// Cancel. Without a user interface the credentials provider is asked, with
// the server as the address and the account as the user name.
std::optional<std::string> askForPassword(void* owner, std::string_view user,
                                          std::string_view server);

void setCredentialsProvider(ZelCredentialsProvider provider, void* context);

// The steps of a permission wait, driven by the dialog's timer.
class PermissionWaitSteps {
 public:
  virtual ~PermissionWaitSteps() = default;
  // One interval has passed: true when the wait is over, with the status
  // and, when not empty, a warning to show first.
  virtual bool tick(int32_t& status, std::string& notice) = 0;
  // The operator pressed Cancel: the status to close with.
  virtual int32_t cancel() = 0;
};

// Runs the modal "Asking for user's permission..." dialog every
// `intervalMs` until the steps end it; nothing without a user interface.
std::optional<int32_t> showPermissionWait(void* owner, PermissionWaitSteps& steps,
                                          uint32_t intervalMs, int32_t closedStatus);

}  // namespace zel::transport
