/*
 * Adds entries to a session's message log, each through one kLog request. The text is cut at its
 * first NUL, then to kLogTextLimit by texts::truncateUtf8, stamped with the caller's tick count
 * and written NUL-terminated into the area. Numbered texts are formatted first and then go the
 * same way.
 */
#include "transport/session_messages.h"

#include <algorithm>
#include <cstring>

#include "platform/system/tick_count.h"
#include "platform/texts/printf_format.h"
#include "platform/texts/utf8.h"
#include "shared/request_codes.h"
#include "transport/link_texts.h"

namespace zel::transport {

bool addLogEntry(SessionChannel& handle, uint32_t flags, std::string_view text) {
  // When there is no NUL, find returns npos and substr keeps the whole view.
  text = texts::truncateUtf8(text.substr(0, text.find('\0')), kLogTextLimit);
  const size_t length = text.size();
  // The tick is read before the request, so any wait for the session mutex does not shift it.
  const uint32_t tick = system::tickCount();
  const SessionReply reply = handle.request(
      shared::session_request::kLog,
      [&](shared::SessionArea& area) {
        area.data.log.tick = tick;
        area.data.log.flags = flags;
        std::memcpy(area.data.log.text, text.data(), length);
        area.data.log.text[length] = '\0';
      },
      nullptr);
  // Nothing of the reply is read (read is null); only whether the proxy answered is returned.
  return reply.answered;
}

std::string formatLinkText(uint32_t number,
                           std::initializer_list<texts::FormatArgument> arguments) {
  std::string_view pattern = linkText(number);
  // A 300-character pattern is formatted from its first 260.
  pattern = pattern.substr(0, std::min(pattern.size(), kLogPatternLimit));
  return texts::formatPrintf(pattern, arguments);
}

bool logLinkText(SessionChannel& handle, uint32_t flags, uint32_t number,
                 std::initializer_list<texts::FormatArgument> arguments) {
  return addLogEntry(handle, flags, formatLinkText(number, arguments));
}

}  // namespace zel::transport
