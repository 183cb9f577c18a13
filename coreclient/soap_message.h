// The web method's SOAP 1.1 messages: the request envelope that asks the core
// service to authorise a session with an agent, and the reading of its
// answer. The answer is read by an XML parser that takes no document type
// declaration (so no entity is defined or fetched) and stops at the first
// fault.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zel::coreclient {

// The service's namespace and the web method's SOAP action.
inline constexpr std::string_view kServiceNamespace = "http://tempuri.org/";
inline constexpr std::string_view kSoapAction = "http://tempuri.org/StartRemoteControl";
// More characters than any session secret has; a longer one is not read.
inline constexpr size_t kSecretLimit = 1024;

// The request envelope for `target` (the agent's formatted address), UTF-8.
std::string requestEnvelope(std::string_view target);

struct SoapAnswer {
  int32_t result = 0;
  std::string secret;  // UTF-8
};

// The result and secret of a "StartRemoteControlResponse" envelope; nothing
// when the bytes are not one (not well-formed XML, a document type
// declaration, a SOAP fault, a missing or non-numeric result, a result of 0
// without a secret, a secret longer than kSecretLimit).
std::optional<SoapAnswer> parseSoapAnswer(std::span<const uint8_t> body);

}  // namespace zel::coreclient
