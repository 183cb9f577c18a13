// Walks arbitrary bytes as a buffer the chat channel received, in the code
// pages agents use, and checks that what comes out is bounded by the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "chat/chat_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the code page.
  static constexpr uint32_t kCodePages[] = {1252, 1251, 932, 936, 0, 65001};
  const uint32_t codePage = kCodePages[data[0] % std::size(kCodePages)];
  const std::span<const uint8_t> buffer(data + 1, size - 1);
  const zel::chat::ChatReceipt receipt = zel::chat::readChatMessages(buffer, codePage);
  if (receipt.droppedBytes > buffer.size()) std::abort();
  if (receipt.events.size() > buffer.size() / 5) std::abort();
  size_t textBytes = 0;
  for (const auto& event : receipt.events)
    textBytes += event.text.size();
  // Each byte decodes to at most U+FFFD (3 bytes) or one 4-byte character.
  if (textBytes > 4 * buffer.size()) std::abort();
  return 0;
}
