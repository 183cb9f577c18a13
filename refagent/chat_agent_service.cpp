/*
 * Runs the agent's half of a chat on one view-link channel. The link thread passes each message
 * body to Core::handle. handle splits the body into console messages, counts them, answers start
 * requests and gathers text chunks into lines. lineComplete then decodes, records and answers each
 * finished line. Core is shared by the service and the registered callback; its mutex guards the
 * counters and reply state, and changed wakes waitFor. Text going out is encoded in the agent's
 * code page.
 */
#include "refagent/chat_agent_service.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "refagent/agent_wire.h"

namespace zel::refagent {

namespace {

constexpr int kChatChannel = 1;
constexpr uint8_t kStartKind = 0;
constexpr uint8_t kEndKind = 1;
constexpr uint8_t kTextKind = 2;
constexpr size_t kHeader = 4;

// Converts with iconv, one input byte or character at a time on failure:
// what does not convert becomes `replacement`.
std::string convert(const std::string& to, const std::string& from, const std::string& text,
                    const std::string& replacement) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  // If iconv cannot open this pair of encodings, the text comes back unconverted.
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out;
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char buffer[256];
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    // iconv stops at a sequence it cannot convert, or when the 256-byte buffer fills (E2BIG).
    // Either way, what it wrote is kept and the loop resumes from where it stopped.
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, sizeof buffer - oLeft);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out += replacement;
      // Skip the whole UTF-8 character, or one byte of a code page.
      size_t skip = 1;
      // Example: "a", then a three-byte UTF-8 character with no mapping, then "b". iconv fails at
      // the lead byte, its two continuation bytes are skipped with it, and the result is "a?b".
      if (from == "UTF-8") {
        while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80)
          ++skip;
      }
      in += skip;
      inLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

std::string codePageName(uint16_t codePage) {
  // For example, 1252 becomes "CP1252", the form iconv_open is given here.
  return "CP" + std::to_string(codePage);
}

}  // namespace

std::string agentEncode(uint16_t codePage, const std::string& text) {
  return convert(codePageName(codePage), "UTF-8", text, "?");
}

std::string agentDecode(uint16_t codePage, const std::string& bytes) {
  return convert("UTF-8", codePageName(codePage), bytes, "\xEF\xBF\xBD");
}

struct ChatAgentService::Core {
  Core(AgentViewLink& viewLink, ChatAgentOptions chatOptions)
      : link(viewLink), options(std::move(chatOptions)) {}

  bool sendKind(uint8_t kind, const std::string& bytes = {}) {
    std::vector<uint8_t> payload = {kind};
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    // The zero byte closes the line, the same end that handle looks for in incoming chunks.
    if (kind == kTextKind) payload.push_back(0);
    return link.sendToChannel(kChatChannel, payload);
  }

  bool type(const std::string& text) {
    return sendKind(kTextKind,
                    agentEncode(options.codePage, options.name + "(Remote): " + text + "\r\n\r\n"));
  }

  void handle(const std::vector<uint8_t>& body) {
    // One console message per body; a body may hold several.
    size_t at = 0;
    // The 16-bit value at offset 1 is the message's whole length, header and kind byte included,
    // so a body of two 9-byte messages is read at offsets 0 and 9. A header with another first
    // byte, another channel or an impossible length stops the rest of the body being read.
    while (body.size() - at >= kHeader + 1) {
      const size_t length = get16(body, at + 1);
      if (body[at] != 11 || body[at + 3] != kChatChannel || length < kHeader + 1 ||
          length > body.size() - at) {
        break;
      }
      const uint8_t kind = body[at + kHeader];
      const std::string text(body.begin() + static_cast<ptrdiff_t>(at + kHeader + 1),
                             body.begin() + static_cast<ptrdiff_t>(at + length));
      {
        std::lock_guard lock(mutex);
        counters.rawMessages.emplace_back(body.begin() + static_cast<ptrdiff_t>(at),
                                          body.begin() + static_cast<ptrdiff_t>(at + length));
        if (kind == kStartKind) ++counters.starts;
        if (kind == kEndKind) ++counters.ends;
        if (kind == kTextKind) counters.chunkSizes.push_back(text.size());
      }
      changed.notify_all();
      at += length;
      if (kind == kStartKind) {
        if (options.answer == ChatAnswer::kAccept) sendKind(kStartKind);
        if (options.answer == ChatAnswer::kRefuse) sendKind(kEndKind);
      } else if (kind == kTextKind) {
        // Bytes after the zero are dropped, and partial never grows past kLineLimit. With no zero,
        // min yields the room left, and the line keeps waiting for its end.
        const size_t zero = text.find('\0');
        if (partial.size() < kLineLimit) {
          partial += text.substr(0, std::min(zero, kLineLimit - partial.size()));
        }
        if (zero != std::string::npos) lineComplete(std::exchange(partial, std::string()));
      }
    }
  }

  void lineComplete(const std::string& bytes) {
    const std::string line = agentDecode(options.codePage, bytes);
    std::string reply;
    bool endNow = false;
    {
      std::lock_guard lock(mutex);
      counters.lines.push_back(line);
      ++answeredLines;
      // Scripted replies come first, one per line in order; echo applies only after they run out.
      if (nextReply < options.replies.size()) {
        reply = options.replies[nextReply++];
      } else if (options.echo) {
        // The console's line names its sender; the echo repeats what it said.
        const size_t colon = line.find("): ");
        // Example: "X(Remote): hi\r\n" is echoed as "hi"; a line without "): " is echoed whole,
        // minus trailing CR and LF.
        reply = colon == std::string::npos ? line : line.substr(colon + 3);
        while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
          reply.pop_back();
      }
      // With endAfterLines 2, the chat ends right after the reply to the second line.
      endNow = options.endAfterLines > 0 && answeredLines >= options.endAfterLines;
    }
    changed.notify_all();
    // The reply and the end are sent after the lock is released; an empty reply sends nothing.
    if (!reply.empty()) type(reply);
    if (endNow) sendKind(kEndKind);
  }

  AgentViewLink& link;
  const ChatAgentOptions options;
  std::mutex mutex;
  std::condition_variable changed;
  ChatAgentCounters counters;
  std::string partial;  // code-page bytes of the line being received (link thread)
  size_t nextReply = 0;
  int answeredLines = 0;
};

ChatAgentService::ChatAgentService(AgentViewLink& link, ChatAgentOptions options)
    : link_(link), core_(std::make_shared<Core>(link, std::move(options))) {
  std::shared_ptr<Core> core = core_;
  // The callback holds its own shared_ptr, so Core stays alive while a message is still being
  // handled, even if the service is destroyed meanwhile.
  link_.setChannelService(kChatChannel, [core](const ViewMessage& message, AgentViewLink&) {
    core->handle(message.body);
  });
}

ChatAgentService::~ChatAgentService() {
  link_.setChannelService(kChatChannel, nullptr);
}

bool ChatAgentService::type(const std::string& text) {
  return core_->type(text);
}

bool ChatAgentService::end() {
  return core_->sendKind(kEndKind);
}

ChatAgentCounters ChatAgentService::counters() const {
  std::lock_guard lock(core_->mutex);
  return core_->counters;
}

bool ChatAgentService::waitFor(const std::function<bool(const ChatAgentCounters&)>& condition,
                               std::chrono::milliseconds timeout) const {
  std::unique_lock lock(core_->mutex);
  // Returns false when the timeout passes with the condition still false; the condition is checked
  // with the mutex held.
  return core_->changed.wait_for(lock, timeout, [&] { return condition(core_->counters); });
}

}  // namespace zel::refagent
