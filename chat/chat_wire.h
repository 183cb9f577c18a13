// The chat messages on channel 1: a kind byte after the tool header (0 start
// or accepted, 1 end, 2 text) and, for text, the text in the agent's code
// page ended by a zero byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/texts/code_page.h"

namespace zel::chat {

inline constexpr uint8_t kChatChannel = 1;
inline constexpr size_t kChatMessageMinimum = 5;
// Payload bytes of one text message; a longer line goes in several.
inline constexpr size_t kTextChunkLimit = 32763;

enum class ChatKind : uint8_t { kStart = 0, kEnd = 1, kText = 2 };

// The start request and the end message (five bytes each).
std::vector<uint8_t> chatControlMessage(ChatKind kind);

// The text messages of one line: its code-page bytes and a zero byte, cut
// into chunks of at most kTextChunkLimit bytes between characters (only the
// last chunk carries the zero).
std::vector<std::vector<uint8_t>> chatTextMessages(const texts::CodePageText& line);

// One message from the agent as the session needs it.
struct ChatEvent {
  ChatKind kind = ChatKind::kText;
  std::string text;  // kText: UTF-8, up to the first zero byte
};

struct ChatReceipt {
  std::vector<ChatEvent> events;
  // Bytes that were not a whole chat message of channel 1 (or followed one of
  // an unknown kind), dropped.
  size_t droppedBytes = 0;
  bool unknownKind = false;
};

// The messages of one received buffer, in order. An unknown kind ends the
// walk; a message that is not whole, of another channel or not tagged as a
// tool message ends it too.
ChatReceipt readChatMessages(std::span<const uint8_t> buffer, uint32_t codePage);

}  // namespace zel::chat
