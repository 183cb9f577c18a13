// A wrapped reply from the agent, and an acceptance block at offset 10 of a
// negotiation reply: the wrapped form's header, then the signed block in it,
// as the console takes them apart before any signature is checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "transport/certificate_security.h"
#include "transport/signed_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace transport = zel::transport;
  const std::span<const uint8_t> input(data, size);
  if (const auto body = transport::wrappedBlock(input)) {
    if (body->data() < data || body->data() + body->size() > data + size) std::abort();
    const auto elements = transport::block::parse(*body);
    if (elements && !elements->empty()) {
      const auto& first = elements->front();
      if (first.type == transport::block::element_type::kSignedList &&
          first.signedForm.size() + first.signature.size() > body->size()) {
        std::abort();
      }
    }
  }
  return 0;
}
