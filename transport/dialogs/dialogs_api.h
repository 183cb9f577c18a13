/* The dialogs of zellink, in a library of their own ("zellinkui.dll") that
 * zellink loads by name only in a process that already runs Qt widgets, so
 * that tools without a user interface never load Qt. Every text comes from
 * zellink (its language catalogue); the library has none of its own.
 *
 * The functions may be called from any thread: the dialogs are shown on the
 * thread of the process's QApplication, and the calling thread waits. */
#ifndef ZEL_TRANSPORT_DIALOGS_API_H
#define ZEL_TRANSPORT_DIALOGS_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZEL_UI_USER_NAME_CHARACTERS 20
#define ZEL_UI_DOMAIN_CHARACTERS 15

typedef struct ZelUiCredentials {
  const char* title;
  const char* explanation; /* null: not shown */
  const char* userLabel;
  const char* domainLabel;
  const char* passwordLabel;
  const char* okText;
  const char* cancelText;
  /* In: the user name and domain to show (empty for none). Out: filled when
   * the operator presses OK (each NUL-terminated, cut to fit). */
  char userName[41];
  char domain[31];
  char password[80];
} ZelUiCredentials;

typedef struct ZelUiPermissionWait {
  const char* caption;
  const char* text;
  const char* cancelText;
  uint32_t intervalMs;
  void* context;
  /* Called every intervalMs on the dialog's thread: 1 when the wait is over,
   * with `status` set and `notice` the text of a warning to show first (or
   * null); 0 to go on waiting. */
  int32_t (*tick)(void* context, int32_t* status, const char** notice);
  /* Called when the operator presses Cancel: the status to close with. */
  int32_t (*cancel)(void* context);
  /* The status when the dialog is closed by the window system. */
  int32_t closedStatus;
} ZelUiPermissionWait;

/* 1 when the process has a QApplication. */
typedef int32_t (*ZelUiAvailableFunction)(void);
/* 1 OK, 0 Cancel, -1 no user interface. */
typedef int32_t (*ZelUiAskCredentialsFunction)(void* owner, ZelUiCredentials* form);
/* 1 and `status` when the dialog ran, -1 no user interface. */
typedef int32_t (*ZelUiWaitForPermissionFunction)(void* owner, const ZelUiPermissionWait* wait,
                                                  int32_t* status);
/* kind: 0 information, 1 warning, 2 error. A null owner: the active window. */
typedef void (*ZelUiMessageBoxFunction)(void* owner, const char* caption, const char* text,
                                        int32_t kind);

/* The exports, looked up by these names. */
int32_t ZelUiAvailable(void);
int32_t ZelUiAskCredentials(void* owner, ZelUiCredentials* form);
int32_t ZelUiWaitForPermission(void* owner, const ZelUiPermissionWait* wait, int32_t* status);
void ZelUiMessageBox(void* owner, const char* caption, const char* text, int32_t kind);

#define ZEL_UI_LIBRARY "zellinkui.dll"
#define ZEL_UI_AVAILABLE "ZelUiAvailable"
#define ZEL_UI_ASK_CREDENTIALS "ZelUiAskCredentials"
#define ZEL_UI_WAIT_FOR_PERMISSION "ZelUiWaitForPermission"
#define ZEL_UI_MESSAGE_BOX "ZelUiMessageBox"

#ifdef __cplusplus
}
#endif

#endif /* ZEL_TRANSPORT_DIALOGS_API_H */
