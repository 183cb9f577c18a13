// The library's one export: zellink calls it when an agent refuses the
// console, to have the core server authorise the session.
#include <cstdint>
#include <exception>
#include <string>

#include "coreclient/core_call.h"
#include "coreclient/gate_settings.h"
#include "platform/texts/wide_string.h"
#include "transport/core_service_api.h"

namespace {

// A null from the caller becomes an empty text: for the server that means the loopback host, and
// for all three credential texts the calling user's own account.
std::string textOf(const char* text) {
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t StartRemoteControl(
    const char* coreServer, char16_t* target, char16_t** secret, const char* userName,
    const char* password, const char* domain) {
  using namespace zel;
  // Cleared first, so every failure returns with *secret null.
  if (secret != nullptr) *secret = nullptr;
  if (target == nullptr) return coreclient::kCallFailed;
  try {
    const std::string agent =
        texts::utf16ToUtf8(std::u16string_view(target, texts::sysStringLength(target)));
    const coreclient::CallCredentials credentials{textOf(userName), textOf(password),
                                                  textOf(domain)};
    const coreclient::CallOutcome outcome = coreclient::callCoreService(
        textOf(coreServer), agent, credentials, coreclient::readGateSettings());
    // The secret is copied whenever the answer was read, even with a nonzero result. A failed
    // allocation turns an answered call into kCallFailed.
    if (outcome.answered && secret != nullptr) {
      *secret = texts::sysAllocString(texts::utf8ToUtf16(outcome.secret));
      if (*secret == nullptr) return coreclient::kCallFailed;
    }
    return outcome.result;
  } catch (const std::exception&) {
    // No exception may leave the C export, so any std::exception becomes kCallFailed.
    return coreclient::kCallFailed;
  }
}
