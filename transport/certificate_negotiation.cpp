#include "transport/certificate_negotiation.h"

#include <cstdlib>
#include <cstring>

#include "shared/byte_order.h"
#include "shared/codes.h"
#include "transport/connect_context.h"
#include "transport/link_texts.h"
#include "transport/security_paths.h"
#include "transport/session_messages.h"

namespace zel::transport {

namespace {

constexpr size_t kAcceptanceAt = 10;
constexpr size_t kWindowTextSize = 256;

}  // namespace

std::optional<std::vector<uint8_t>> certificateRequest(SessionChannel& handle,
                                                       std::string_view authority) {
  CertificateSecurity& security = CertificateSecurity::instance();
  security.initialize([&](uint32_t flags, uint32_t number, std::string_view argument) {
    addLogEntry(handle, flags, formatLinkText(number, {argument}));
  });
  shared::SessionArea& area = *handle.area();
  logLinkText(handle, log_flags::kInformation, text_number::kCertificateFrom, {authority});
  setSecurityString(area, authority);
  std::optional<std::vector<uint8_t>> request = security.certificateRequest();
  if (!request) return std::nullopt;
  area.securityType = shared::security_type::kCertificate;
  area.certificateSlot = 0;
  return request;
}

Acceptance acceptCertificate(SessionChannel& handle, std::span<const uint8_t> reply) {
  shared::SessionArea& area = *handle.area();
  area.certificateSlot = 0;
  Acceptance refused;
  refused.failure = BlockFailure::kMalformed;
  if (reply.size() < kAcceptanceAt + block::kHeaderSize) return refused;
  const std::span<const uint8_t> rest = reply.subspan(kAcceptanceAt);
  const size_t length = std::min<size_t>(shared::loadU16(rest.data()), rest.size());
  const Acceptance acceptance = CertificateSecurity::instance().acceptance(rest.first(length));
  if (acceptance.failure == BlockFailure::kNone) area.certificateSlot = acceptance.slot;
  return acceptance;
}

std::optional<std::vector<uint8_t>> wrapRequest(const shared::SessionArea& area,
                                                std::span<const uint8_t> plain) {
  return CertificateSecurity::instance().wrap(area.certificateSlot, plain);
}

std::optional<std::vector<uint8_t>> unwrapReply(std::span<const uint8_t> reply) {
  return CertificateSecurity::instance().unwrap(reply);
}

void initializeForWindow(ZelMessageWindow* window) {
  CertificateSecurity::instance().initialize(
      [&](uint32_t, uint32_t number, std::string_view argument) {
        if (window == nullptr || window->post == nullptr) return;
        auto* text = static_cast<char*>(std::calloc(1, kWindowTextSize));
        if (text == nullptr) return;
        const std::string line = formatLinkText(number, {argument});
        std::memcpy(text, line.data(), std::min(line.size(), kWindowTextSize - 1));
        window->post(window, ZEL_SECURITY_PROGRESS_MESSAGE, 0, text);
      });
}

}  // namespace zel::transport
