// Walks arbitrary bytes as a buffer the reboot channel received and checks
// that the answers found lie within it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "reboot/reboot_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zel::reboot::RebootReceipt receipt =
      zel::reboot::readRebootAnswers(std::span<const uint8_t>(data, size));
  if (receipt.droppedBytes > size) std::abort();
  if (receipt.results.size() > size / 5) std::abort();
  // Only the last answer may be one nobody knows.
  for (size_t i = 0; i + 1 < receipt.results.size(); ++i) {
    if (receipt.results[i] > 2) std::abort();
  }
  return 0;
}
