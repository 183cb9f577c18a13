/*
 * Serves the chat control's texts by number. A single TextResources is loaded the first time any
 * text is asked for, from this library's directory, with the built-in English table as its
 * fallback. The second chatText fills a text's "%1!s!" insert through formatMessage.
 */
#include "chat/chat_texts.h"

#include <array>

#include "platform/modules/module_directory.h"
#include "platform/texts/message_format.h"
#include "platform/texts/text_resources.h"

namespace zel::chat {

namespace {

// One entry for each text_number constant; the count in the array type must follow the list.
const std::array<texts::BuiltinText, 12> kBuiltin{{
    {text_number::kCaption, "Chat"},
    {text_number::kStart, "&Start"},
    {text_number::kStop, "&Stop"},
    {text_number::kTextFiles, "Text Files"},
    {text_number::kStopWithUnsentText,
     "Do you want to stop this chat session?\nIf the session is closed, unsent data will be "
     "lost."},
    {text_number::kLocalPrefix, "%1!s!(Local): "},
    {text_number::kRemotePrefix, "%1!s!(Remote): "},
    {text_number::kInputTooLong,
     "Not all the data will fit in the edit control.  Break up the data into smaller portions or "
     "send it using file transfer."},
    {text_number::kTranscriptFull,
     "The trancript of this chat session is too long and will be cleared.  Would you like to "
     "save it?"},
    {text_number::kDroppedBytes,
     "Chat: %1!s! bytes of a malformed message from the agent were dropped."},
    {text_number::kSend, "S&end"},
    {text_number::kSave, "S&ave"},
}};

// Anchors the lookup of this library's directory.
const int kModuleAnchor = 0;

// The function-local static is initialised once, even when several threads ask at the same time.
const texts::TextResources& resources() {
  // Never destroyed: texts may be wanted from static destructors.
  static const texts::TextResources* loaded = new texts::TextResources(
      texts::TextResources::load(kBuiltin, modules::moduleDirectory(&kModuleAnchor), "chat.dll"));
  return *loaded;
}

}  // namespace

std::string_view chatText(uint32_t number) {
  return resources().text(number);
}

std::string chatText(uint32_t number, std::string_view insert) {
  return texts::formatMessage(chatText(number), {texts::FormatArgument(insert)});
}

}  // namespace zel::chat
