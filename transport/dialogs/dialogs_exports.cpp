// The exports zellink looks up by name.
#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include "transport/dialogs/credentials_dialog.h"
#include "transport/dialogs/dialogs_api.h"
#include "transport/dialogs/gui_thread.h"
#include "transport/dialogs/permission_wait_dialog.h"

#define ZEL_UI_EXPORT __attribute__((visibility("default")))

using zel::transport::dialogs::guiAvailable;
using zel::transport::dialogs::ownerGone;
using zel::transport::dialogs::ownerWidget;
using zel::transport::dialogs::runOnGuiThread;

extern "C" {

ZEL_UI_EXPORT int32_t ZelUiAvailable(void) {
  return guiAvailable() ? 1 : 0;
}

ZEL_UI_EXPORT int32_t ZelUiAskCredentials(void* owner, ZelUiCredentials* form) {
  if (form == nullptr || !guiAvailable()) return -1;
  int32_t result = 0;
  try {
    runOnGuiThread([&] {
      // A window that went away asked: the request is cancelled.
      if (ownerGone(owner)) return;
      result = zel::transport::dialogs::askCredentials(ownerWidget(owner), *form);
    });
  } catch (...) {
    return 0;
  }
  return result;
}

ZEL_UI_EXPORT int32_t ZelUiWaitForPermission(void* owner, const ZelUiPermissionWait* wait,
                                             int32_t* status) {
  if (wait == nullptr || status == nullptr || !guiAvailable()) return -1;
  try {
    runOnGuiThread([&] {
      // A window that went away asked: the wait ends as closed.
      *status = ownerGone(owner)
                    ? wait->closedStatus
                    : zel::transport::dialogs::waitForPermission(ownerWidget(owner), *wait);
    });
  } catch (...) {
    *status = wait->closedStatus;
  }
  return 1;
}

ZEL_UI_EXPORT void ZelUiMessageBox(void* owner, const char* caption, const char* text,
                                   int32_t kind) {
  if (caption == nullptr || text == nullptr || !guiAvailable()) return;
  try {
    runOnGuiThread([&] {
      if (ownerGone(owner)) return;
      QWidget* parent = owner != nullptr ? ownerWidget(owner) : QApplication::activeWindow();
      const QString title = QString::fromUtf8(caption);
      const QString body = QString::fromUtf8(text);
      switch (kind) {
        case 0:
          QMessageBox::information(parent, title, body);
          break;
        case 1:
          QMessageBox::warning(parent, title, body);
          break;
        default:
          QMessageBox::critical(parent, title, body);
          break;
      }
    });
  } catch (...) {
  }
}

}  // extern "C"
