#include "proxy/view_protection.h"

#include "shared/codes.h"
#include "shared/rc4.h"

namespace zel::proxy {

bool ViewProtection::usesRc4() const {
  return area_.securityType == shared::security_type::kSessionKey;
}

void ViewProtection::keyCiphers() {
  std::span<const uint8_t> key(reinterpret_cast<const uint8_t*>(area_.sessionKey),
                               sizeof area_.sessionKey);
  shared::keyRc4(area_.sendCipher, key);
  shared::keyRc4(area_.receiveCipher, key);
}

ViewProtection::Outgoing ViewProtection::protect(std::vector<uint8_t>& body) {
  if (area_.encryptionEnabled == 0) return Outgoing::kPlain;
  if (usesRc4()) {
    shared::applyRc4(area_.sendCipher, body);
    return Outgoing::kEncrypted;
  }
  if (sealer_ == nullptr) return Outgoing::kFailed;
  switch (sealer_->state()) {
    case BodySealer::State::kNoContexts:
      return Outgoing::kFailed;
    case BodySealer::State::kWithoutSealing:
      return Outgoing::kPlain;
    case BodySealer::State::kSealing:
      break;
  }
  std::optional<std::vector<uint8_t>> sealed = sealer_->seal(body);
  if (!sealed) return Outgoing::kFailed;
  body = std::move(*sealed);
  return Outgoing::kEncrypted;
}

void ViewProtection::protectKeepAlive(std::span<uint8_t> body) {
  if (usesRc4()) shared::applyRc4(area_.sendCipher, body);
}

bool ViewProtection::recover(std::vector<uint8_t>& body) {
  if (usesRc4()) {
    shared::applyRc4(area_.receiveCipher, body);
    return true;
  }
  if (sealer_ == nullptr) return false;
  std::optional<std::vector<uint8_t>> opened = sealer_->unseal(body);
  if (!opened) return false;
  body = std::move(*opened);
  return true;
}

}  // namespace zel::proxy
