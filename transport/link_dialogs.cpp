#include "transport/link_dialogs.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/modules/library.h"
#include "platform/texts/utf8.h"
#include "transport/dialogs/dialogs_api.h"
#include "transport/link_texts.h"

namespace zel::transport {

namespace {

// The Qt widgets library a process with a user interface has loaded.
constexpr char kQtWidgetsLibrary[] = "libQt6Widgets.so.6";

// Anchors the lookup of this library's directory.
const int kModuleAnchor = 0;

struct DialogLibrary {
  modules::Library library;
  ZelUiAvailableFunction available = nullptr;
  ZelUiAskCredentialsFunction askCredentials = nullptr;
  ZelUiWaitForPermissionFunction waitForPermission = nullptr;
  ZelUiMessageBoxFunction messageBox = nullptr;
};

std::mutex dialogLock;
// Loaded once and kept: a library linked with Qt is never unloaded.
DialogLibrary* dialogLibrary = nullptr;
// The library or one of its functions was missing: dialogs are never shown.
bool dialogLibraryMissing = false;

ZelCredentialsProvider credentialsProvider = nullptr;
void* credentialsContext = nullptr;

bool qtWidgetsLoaded() {
  void* widgets = dlopen(kQtWidgetsLibrary, RTLD_LAZY | RTLD_NOLOAD);
  if (widgets == nullptr) return false;
  dlclose(widgets);
  return true;
}

// The dialog library when this process has a user interface, else null.
const DialogLibrary* dialogs() {
  std::lock_guard lock(dialogLock);
  if (dialogLibraryMissing) return nullptr;
  if (dialogLibrary == nullptr) {
    // Only a process that already runs Qt widgets gets the dialog library.
    if (!qtWidgetsLoaded()) return nullptr;
    auto loaded = std::make_unique<DialogLibrary>();
    loaded->library = modules::Library::loadBeside(&kModuleAnchor, ZEL_UI_LIBRARY);
    const modules::Library& library = loaded->library;
    loaded->available = library.function<int32_t()>(ZEL_UI_AVAILABLE);
    loaded->askCredentials =
        library.function<int32_t(void*, ZelUiCredentials*)>(ZEL_UI_ASK_CREDENTIALS);
    loaded->waitForPermission =
        library.function<int32_t(void*, const ZelUiPermissionWait*, int32_t*)>(
            ZEL_UI_WAIT_FOR_PERMISSION);
    loaded->messageBox =
        library.function<void(void*, const char*, const char*, int32_t)>(ZEL_UI_MESSAGE_BOX);
    if (loaded->available == nullptr || loaded->askCredentials == nullptr ||
        loaded->waitForPermission == nullptr || loaded->messageBox == nullptr) {
      dialogLibraryMissing = true;
      return nullptr;
    }
    dialogLibrary = loaded.release();
  }
  return dialogLibrary->available() == 1 ? dialogLibrary : nullptr;
}

// Copies `text` into a fixed field, cut at a character boundary, terminated.
template <size_t N>
void putField(char (&field)[N], std::string_view text) {
  const std::string_view cut = texts::truncateUtf8(text.substr(0, text.find('\0')), N - 1);
  std::memset(field, 0, N);
  std::memcpy(field, cut.data(), cut.size());
}

template <size_t N>
std::string_view fieldText(const char (&field)[N]) {
  return std::string_view(field, ::strnlen(field, N));
}

std::string textOf(uint32_t number) {
  return std::string(linkText(number));
}

// Adapts the steps to the dialog library's callbacks.
struct WaitBridge {
  PermissionWaitSteps* steps;
  std::string notice;

  static int32_t tick(void* context, int32_t* status, const char** notice) {
    auto* self = static_cast<WaitBridge*>(context);
    self->notice.clear();
    int32_t result = 0;
    if (!self->steps->tick(result, self->notice)) return 0;
    *status = result;
    *notice = self->notice.empty() ? nullptr : self->notice.c_str();
    return 1;
  }
  static int32_t cancel(void* context) {
    return static_cast<WaitBridge*>(context)->steps->cancel();
  }
};

}  // namespace

bool userInterfaceAvailable() {
  return dialogs() != nullptr;
}

void showMessageBox(void* owner, std::string_view text, MessageKind kind) {
  const DialogLibrary* library = dialogs();
  if (library == nullptr) return;
  const std::string caption = textOf(text_number::kCaption);
  const std::string body(text);
  library->messageBox(owner, caption.c_str(), body.c_str(), static_cast<int32_t>(kind));
}

bool askForCredentials(void* owner, std::string_view address, shared::CredentialsRecord& record) {
  const bool onDemand = fieldText(record.password) == shared::kOnDemandPassword;
  if (onDemand) putField(record.password, "");

  if (const DialogLibrary* library = dialogs()) {
    const std::string title = textOf(text_number::kCredentialsTitle);
    const std::string explanation = textOf(text_number::kCredentialsExplanation);
    const std::string userLabel = textOf(text_number::kUserNameLabel);
    const std::string domainLabel = textOf(text_number::kDomainLabel);
    const std::string passwordLabel = textOf(text_number::kPasswordLabel);
    const std::string ok = textOf(text_number::kOk);
    const std::string cancel = textOf(text_number::kCancel);
    ZelUiCredentials form{};
    form.title = title.c_str();
    form.explanation = onDemand ? nullptr : explanation.c_str();
    form.userLabel = userLabel.c_str();
    form.domainLabel = domainLabel.c_str();
    form.passwordLabel = passwordLabel.c_str();
    form.okText = ok.c_str();
    form.cancelText = cancel.c_str();
    // Asked again after a refusal, the user and domain given last are kept.
    putField(form.userName, fieldText(record.userName));
    putField(form.domain, fieldText(record.domain));
    if (library->askCredentials(owner, &form) != 1) return false;
    putField(record.userName, fieldText(form.userName));
    putField(record.domain, fieldText(form.domain));
    putField(record.password, fieldText(form.password));
    return true;
  }

  ZelCredentialsProvider provider = nullptr;
  void* context = nullptr;
  {
    std::lock_guard lock(dialogLock);
    provider = credentialsProvider;
    context = credentialsContext;
  }
  if (provider == nullptr) return false;
  ZelCredentials given{};
  const std::string addressText(address);
  if (provider(context, addressText.c_str(), onDemand ? 0 : 1, &given) != 1) return false;
  putField(record.userName, fieldText(given.userName));
  putField(record.domain, fieldText(given.domain));
  putField(record.password, fieldText(given.password));
  return true;
}

std::optional<std::string> askForPassword(void* owner, std::string_view user,
                                          std::string_view server) {
  constexpr size_t kPasswordLimit = 78;
  if (const DialogLibrary* library = dialogs()) {
    const std::string title = textOf(text_number::kPasswordTitle);
    const std::string userLabel = textOf(text_number::kUserNameLabel);
    const std::string serverLabel = textOf(text_number::kServerLabel);
    const std::string passwordLabel = textOf(text_number::kPasswordLabel);
    const std::string ok = textOf(text_number::kOk);
    const std::string cancel = textOf(text_number::kCancel);
    ZelUiCredentials form{};
    form.title = title.c_str();
    form.userLabel = userLabel.c_str();
    form.domainLabel = serverLabel.c_str();
    form.passwordLabel = passwordLabel.c_str();
    form.okText = ok.c_str();
    form.cancelText = cancel.c_str();
    putField(form.userName, user);
    putField(form.domain, server);
    if (library->askCredentials(owner, &form) != 1) return std::nullopt;
    return std::string(fieldText(form.password).substr(0, kPasswordLimit));
  }
  ZelCredentialsProvider provider = nullptr;
  void* context = nullptr;
  {
    std::lock_guard lock(dialogLock);
    provider = credentialsProvider;
    context = credentialsContext;
  }
  if (provider == nullptr) return std::nullopt;
  ZelCredentials given{};
  putField(given.userName, user);
  const std::string serverText(server);
  if (provider(context, serverText.c_str(), 0, &given) != 1) return std::nullopt;
  return std::string(fieldText(given.password).substr(0, kPasswordLimit));
}

void setCredentialsProvider(ZelCredentialsProvider provider, void* context) {
  std::lock_guard lock(dialogLock);
  credentialsProvider = provider;
  credentialsContext = context;
}

std::optional<int32_t> showPermissionWait(void* owner, PermissionWaitSteps& steps,
                                          uint32_t intervalMs, int32_t closedStatus) {
  const DialogLibrary* library = dialogs();
  if (library == nullptr) return std::nullopt;
  const std::string caption = textOf(text_number::kCaption);
  const std::string text = textOf(text_number::kAskingPermission);
  const std::string cancel = textOf(text_number::kCancel);
  WaitBridge bridge{&steps, {}};
  ZelUiPermissionWait wait{};
  wait.caption = caption.c_str();
  wait.text = text.c_str();
  wait.cancelText = cancel.c_str();
  wait.intervalMs = intervalMs;
  wait.context = &bridge;
  wait.tick = &WaitBridge::tick;
  wait.cancel = &WaitBridge::cancel;
  wait.closedStatus = closedStatus;
  int32_t status = closedStatus;
  if (library->waitForPermission(owner, &wait, &status) != 1) return std::nullopt;
  return status;
}

}  // namespace zel::transport
