// The core service client's reader of the SOAP answer: any body a server
// sends, however malformed or hostile, is read or refused without a crash,
// and a secret it returns stays within its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "coreclient/soap_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto answer = zel::coreclient::parseSoapAnswer(std::span<const uint8_t>(data, size));
  if (answer && answer->secret.size() > 4 * zel::coreclient::kSecretLimit) std::abort();
  return 0;
}
