/*
 * Builds and reads the chat payloads carried as tool messages on channel 1. Outgoing messages are
 * a kind byte and, for text, code-page bytes cut at character boundaries, each wrapped by
 * shared::toolMessage. Incoming buffers go through shared::walkToolMessages, which hands each chat
 * payload to a callback that turns it into a ChatEvent and counts the bytes it could not use.
 */
#include "chat/chat_wire.h"

#include <algorithm>
#include <cstring>

#include "shared/tool_messages.h"

namespace zel::chat {

std::vector<uint8_t> chatControlMessage(ChatKind kind) {
  const uint8_t payload[] = {static_cast<uint8_t>(kind)};
  return shared::toolMessage(kChatChannel, payload);
}

std::vector<std::vector<uint8_t>> chatTextMessages(const texts::CodePageText& line) {
  std::vector<std::vector<uint8_t>> messages;
  std::vector<uint8_t> bytes(line.bytes.begin(), line.bytes.end());
  // The zero travels as part of the text, so it may end up alone in the last chunk.
  bytes.push_back(0);
  // Where a chunk may end: before any character (the zero is one too), and
  // at the very end.
  std::vector<uint32_t> cuts(line.characterStarts.begin(), line.characterStarts.end());
  cuts.push_back(static_cast<uint32_t>(line.bytes.size()));
  cuts.push_back(static_cast<uint32_t>(bytes.size()));
  size_t begin = 0;
  while (begin < bytes.size()) {
    // The last chunk takes whatever remains; only earlier chunks are pulled back to a cut.
    size_t end = std::min(bytes.size(), begin + kTextChunkLimit);
    if (end < bytes.size()) {
      // The last cut within the limit; a character longer than a chunk (none
      // is) would be cut where the limit falls.
      auto cut = std::upper_bound(cuts.begin(), cuts.end(), static_cast<uint32_t>(end));
      // A cut at or before begin would make an empty chunk, so the chunk ends at the limit
      // instead.
      if (cut != cuts.begin() && *(cut - 1) > begin) end = *(cut - 1);
    }
    std::vector<uint8_t> payload;
    payload.reserve(1 + end - begin);
    payload.push_back(static_cast<uint8_t>(ChatKind::kText));
    payload.insert(payload.end(), bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                   bytes.begin() + static_cast<std::ptrdiff_t>(end));
    messages.push_back(shared::toolMessage(kChatChannel, payload));
    begin = end;
  }
  return messages;
}

ChatReceipt readChatMessages(std::span<const uint8_t> buffer, uint32_t codePage) {
  ChatReceipt receipt;
  const shared::ToolWalk walk = shared::walkToolMessages(
      buffer, kChatChannel, kChatMessageMinimum, [&](std::span<const uint8_t> payload) {
        const uint8_t kind = payload[0];
        // A kind above text stops the walk: the rest of the buffer is counted as dropped.
        if (kind > static_cast<uint8_t>(ChatKind::kText)) {
          receipt.unknownKind = true;
          return false;
        }
        ChatEvent event;
        event.kind = static_cast<ChatKind>(kind);
        if (event.kind == ChatKind::kText) {
          const auto text = payload.subspan(1);
          const auto* zero = static_cast<const uint8_t*>(std::memchr(text.data(), 0, text.size()));
          const size_t length =
              zero != nullptr ? static_cast<size_t>(zero - text.data()) : text.size();
          event.text = texts::decodeCodePage(
              codePage, std::string_view(reinterpret_cast<const char*>(text.data()), length));
        }
        receipt.events.push_back(std::move(event));
        return true;
      });
  receipt.droppedBytes = walk.droppedBytes;
  return receipt;
}

}  // namespace zel::chat
