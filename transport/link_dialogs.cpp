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

namespace {

// What the operator gave in the credentials form.
struct FormAnswer {
  std::string user;
  std::string second;  // domain, or the server of a NetWare password
  std::string password;
};

// The credentials form titled `title`, its second field labelled
// `secondLabel`, the two first fields filled with `user` and `second`;
// without a user interface the credentials provider is asked for
// `address`, given the two first fields when `tellProvider`. Nothing for
// Cancel.
std::optional<FormAnswer> askThroughForm(void* owner, uint32_t title,
                                         std::optional<uint32_t> explanation, uint32_t secondLabel,
                                         std::string_view user, std::string_view second,
                                         std::string_view address, bool tellProvider) {
  if (const DialogLibrary* library = dialogs()) {
    const std::string titleText = textOf(title);
    const std::string explanationText = explanation ? textOf(*explanation) : std::string();
    const std::string userLabel = textOf(text_number::kUserNameLabel);
    const std::string secondLabelText = textOf(secondLabel);
    const std::string passwordLabel = textOf(text_number::kPasswordLabel);
    const std::string ok = textOf(text_number::kOk);
    const std::string cancel = textOf(text_number::kCancel);
    ZelUiCredentials form{};
    form.title = titleText.c_str();
    form.explanation = explanation ? explanationText.c_str() : nullptr;
    form.userLabel = userLabel.c_str();
    form.domainLabel = secondLabelText.c_str();
    form.passwordLabel = passwordLabel.c_str();
    form.okText = ok.c_str();
    form.cancelText = cancel.c_str();
    putField(form.userName, user);
    putField(form.domain, second);
    if (library->askCredentials(owner, &form) != 1) return std::nullopt;
    return FormAnswer{std::string(fieldText(form.userName)), std::string(fieldText(form.domain)),
                      std::string(fieldText(form.password))};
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
  if (tellProvider) {
    putField(given.userName, user);
    putField(given.domain, second);
  }
  const std::string addressText(address);
  if (provider(context, addressText.c_str(), explanation ? 1 : 0, &given) != 1) {
    return std::nullopt;
  }
  return FormAnswer{std::string(fieldText(given.userName)), std::string(fieldText(given.domain)),
                    std::string(fieldText(given.password))};
}

}  // namespace

bool askForCredentials(void* owner, std::string_view address, shared::CredentialsRecord& record) {
  const bool onDemand = fieldText(record.password) == shared::kOnDemandPassword;
  if (onDemand) putField(record.password, "");
  // Asked again after a refusal, the user and domain given last are kept.
  const std::optional<FormAnswer> answer = askThroughForm(
      owner, text_number::kCredentialsTitle,
      onDemand ? std::nullopt : std::optional<uint32_t>(text_number::kCredentialsExplanation),
      text_number::kDomainLabel, fieldText(record.userName), fieldText(record.domain), address,
      false);
  if (!answer) return false;
  putField(record.userName, answer->user);
  putField(record.domain, answer->second);
  putField(record.password, answer->password);
  return true;
}

std::optional<std::string> askForPassword(void* owner, std::string_view user,
                                          std::string_view server) {
  constexpr size_t kPasswordLimit = 78;
  const std::optional<FormAnswer> answer =
      askThroughForm(owner, text_number::kPasswordTitle, std::nullopt, text_number::kServerLabel,
                     user, server, server, true);
  if (!answer) return std::nullopt;
  return answer->password.substr(0, std::min(answer->password.size(), kPasswordLimit));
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
