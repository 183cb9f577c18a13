// Exports of the session log, the diagnostic switch, error texts, security
// reset, agent code download and the credentials provider.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/texts/message_format.h"
#include "shared/request_codes.h"
#include "shared/transport_errors.h"
#include "transport/call_guard.h"
#include "transport/certificate_negotiation.h"
#include "transport/code_download.h"
#include "transport/insert_arguments.h"
#include "transport/link_dialogs.h"
#include "transport/link_state.h"
#include "transport/link_texts.h"
#include "transport/session_messages.h"
#include "transport/zellink.h"

using zel::transport::LinkState;
using zel::transport::SessionChannel;
using zel::transport::in_flight::guarded;
namespace shared = zel::shared;

namespace {

SessionChannel* usableHandle(::ClientHandle value) {
  return LinkState::instance().findUsable(value);
}

}  // namespace

extern "C" {

ZELLINK_API int32_t LogClientMessage(::ClientHandle value, uint32_t flags, const char* format,
                                     ...) {
  // The handle found stays usable through the steps below.
  const zel::transport::CallScope inFlight;
  SessionChannel* handle = guarded<SessionChannel*>(nullptr, [&] { return usableHandle(value); });
  if (handle == nullptr || format == nullptr) return 0;
  char text[zel::transport::kLogTextLimit + 1];
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  if (written < 0) return 0;
  return guarded<int32_t>(
      0, [&] { return zel::transport::addLogEntry(*handle, flags, text) ? 1 : 0; });
}

ZELLINK_API int32_t LogClientMessageEx(ZelModule module, ::ClientHandle value, uint32_t flags,
                                       uint32_t textNumber, ...) {
  const zel::transport::CallScope inFlight;
  SessionChannel* handle = guarded<SessionChannel*>(nullptr, [&] { return usableHandle(value); });
  if (handle == nullptr) return 0;
  std::string pattern;
  if (module == nullptr) {
    pattern = guarded<std::string>({}, [&] {
      const std::string_view text = zel::transport::linkText(textNumber);
      return std::string(text.substr(0, std::min(text.size(), zel::transport::kLogTextLimit)));
    });
  } else if (module->loadText != nullptr) {
    char text[zel::transport::kLogTextLimit + 1] = {};
    if (module->loadText(module, textNumber, text, sizeof(text)) == 1) {
      text[sizeof(text) - 1] = '\0';
      pattern = text;
    }
  }
  std::deque<std::string> storage;
  std::vector<zel::texts::FormatArgument> inserts;
  va_list arguments;
  va_start(arguments, textNumber);
  bool read = guarded<bool>(false, [&] {
    inserts = zel::transport::readInsertArguments(zel::transport::insertKinds(pattern), arguments,
                                                  storage);
    return true;
  });
  va_end(arguments);
  if (!read) return 0;
  return guarded<int32_t>(0, [&] {
    const std::string text = zel::texts::formatMessage(pattern, inserts);
    return zel::transport::addLogEntry(*handle, flags, text) ? 1 : 0;
  });
}

ZELLINK_API int32_t ReadLogMessage(::ClientHandle value, uint32_t* tick, uint32_t* flags,
                                   char* text, int32_t size) {
  return guarded<int32_t>(-1, [&]() -> int32_t {
    SessionChannel* handle = usableHandle(value);
    if (handle == nullptr) return -1;
    int32_t remaining = -1;
    const zel::transport::SessionReply reply = handle->request(
        shared::session_request::kReadLog, nullptr, [&](const shared::SessionArea& area) {
          if (area.code != shared::session_status::kOk) return;
          if (tick != nullptr) *tick = area.data.readLog.tick;
          if (flags != nullptr) *flags = area.data.readLog.flags;
          if (text != nullptr && size > 0) {
            const size_t length =
                std::min(::strnlen(area.data.readLog.text, sizeof(area.data.readLog.text)),
                         static_cast<size_t>(size) - 1);
            std::memcpy(text, area.data.readLog.text, length);
            text[length] = '\0';
            text[size - 1] = '\0';
          }
          remaining =
              static_cast<int32_t>(std::min<uint32_t>(area.data.readLog.remaining, INT32_MAX));
        });
    return reply.answered && reply.status == shared::session_status::kOk ? remaining : -1;
  });
}

ZELLINK_API int32_t SetClientDiagnostic(::ClientHandle handle, uint8_t code, uint8_t value) {
  const uint8_t message[8] = {11, 8, 0, 4, code, value, 0, 0};
  return SendBuffer(handle, message, sizeof(message));
}

ZELLINK_API int32_t GetTNMPErrorMessage(int32_t code, char* buffer, int32_t size) {
  return guarded<int32_t>(1, [&] {
    if (buffer == nullptr || size <= 0) return 1;
    const std::string_view text =
        code == shared::transport_error::kSuccess
            ? std::string_view()
            : zel::transport::linkText(zel::transport::errorTextNumber(code));
    const size_t length = std::min(text.size(), static_cast<size_t>(size) - 1);
    if (length > 0) std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return 1;
  });
}

ZELLINK_API int32_t InitializeSecurity(ZelMessageWindow* window, int32_t securityType,
                                       int32_t enable) {
  return guarded<int32_t>(1, [&] {
    if (securityType != shared::security_type::kCertificate) return 1;
    if (enable != 0) {
      zel::transport::initializeForWindow(window);
    } else {
      zel::transport::CertificateSecurity::instance().shutdown();
    }
    return 1;
  });
}

ZELLINK_API int32_t ResetClientSecurity(::ClientHandle value) {
  return guarded<int32_t>(0, [&] {
    SessionChannel* handle = usableHandle(value);
    if (handle == nullptr) return 0;
    return handle->request(shared::session_request::kResetSecurity, nullptr, nullptr).answered ? 1
                                                                                               : 0;
  });
}

ZELLINK_API int32_t DownLoadNewCode(int32_t codeType, ::ClientHandle value) {
  return guarded<int32_t>(-1, [&] {
    SessionChannel* handle = usableHandle(value);
    if (handle == nullptr) return -1;
    return zel::transport::downLoadNewCode(*handle, static_cast<uint8_t>(codeType));
  });
}

ZELLINK_API void SetCredentialsProvider(ZelCredentialsProvider provider, void* context) {
  zel::transport::guardedVoid([&] { zel::transport::setCredentialsProvider(provider, context); });
}

}  // extern "C"
