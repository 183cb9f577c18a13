#include "transport/core_service.h"

#include <cstring>
#include <mutex>

#include "platform/modules/library.h"
#include "platform/texts/utf8.h"
#include "platform/texts/wide_string.h"
#include "shared/session_area.h"
#include "shared/transport_errors.h"
#include "transport/companion_files.h"
#include "transport/connect_context.h"
#include "transport/connect_sequence.h"
#include "transport/core_service_api.h"
#include "transport/link_dialogs.h"
#include "transport/link_settings.h"
#include "transport/link_state.h"
#include "transport/link_texts.h"
#include "transport/session_messages.h"

namespace zel::transport {

namespace error = shared::transport_error;

namespace {

std::mutex coreLock;
// Loaded on first need and kept for the life of the process.
modules::Library* coreLibrary = nullptr;

ZelStartRemoteControlFunction startFunction() {
  std::lock_guard lock(coreLock);
  if (coreLibrary == nullptr || !coreLibrary->loaded()) {
    delete coreLibrary;
    coreLibrary = new modules::Library(
        modules::Library::load(companionDirectory(), ZEL_CORE_SERVICE_LIBRARY));
  }
  return coreLibrary->function<std::remove_pointer_t<ZelStartRemoteControlFunction>>(
      ZEL_CORE_SERVICE_START);
}

std::string fieldText(const char* field, size_t size) {
  return std::string(field, ::strnlen(field, size));
}

}  // namespace

CoreAnswer askCoreService(std::string_view coreServer, std::string_view address,
                          const shared::CredentialsRecord& credentials) {
  CoreAnswer answer;
  const ZelStartRemoteControlFunction start = startFunction();
  if (start == nullptr) return answer;
  const std::string server(coreServer);
  const std::string user = fieldText(credentials.userName, sizeof(credentials.userName));
  const std::string password = fieldText(credentials.password, sizeof(credentials.password));
  const std::string domain = fieldText(credentials.domain, sizeof(credentials.domain));
  char16_t* target = texts::sysAllocString(texts::utf8ToUtf16(address));
  if (target == nullptr) return answer;
  char16_t* secret = nullptr;
  answer.result =
      start(server.c_str(), target, &secret, user.c_str(), password.c_str(), domain.c_str());
  texts::sysFreeString(target);
  if (answer.result == 0 && secret != nullptr) {
    answer.secret = texts::utf16ToUtf8(std::u16string_view(secret, texts::sysStringLength(secret)));
  }
  texts::sysFreeString(secret);
  return answer;
}

std::string sessionKeyText(std::string_view secret) {
  return std::string(texts::truncateUtf8(secret, shared::kSessionKeySize));
}

int32_t connectThroughCoreService(LinkState& link, SessionChannel& handle,
                                  ConnectContext& context) {
  logLinkText(handle, log_flags::kInformation, text_number::kTryingCertificate);
  const std::string server = coreServerName();
  context.credentials = shared::CredentialsRecord{};
  int32_t result = error::kFailed;
  while (true) {
    const CoreAnswer answer =
        askCoreService(server, handle.formattedAddress(), context.credentials);
    if (answer.result == ZEL_CORE_SERVICE_CREDENTIALS_NEEDED) {
      static_assert(sizeof(shared::kOnDemandPassword) <= sizeof(context.credentials.password));
      std::memcpy(context.credentials.password, shared::kOnDemandPassword,
                  sizeof(shared::kOnDemandPassword));
      if (askForCredentials(context.owner, handle.formattedAddress(), context.credentials)) {
        continue;
      }
      break;
    }
    if (answer.result != 0) {
      logLinkText(handle, log_flags::kError, text_number::kNoSecureSession);
      break;
    }
    link.setSessionKey(sessionKeyText(answer.secret));
    if (!handle.pause(kCoreSettleMs)) break;
    context.quiet = true;
    for (int attempt = 0; attempt < kCoreReconnects; ++attempt) {
      if (attempt > 0 && !handle.pause(kCoreReconnectPauseMs)) break;
      if (!link.reopen(handle)) continue;
      result = runConnectSequence(handle, context, link.sessionKey(), link.connectedEvent());
      if (result == error::kSuccess) break;
    }
    break;
  }
  return result;
}

}  // namespace zel::transport
