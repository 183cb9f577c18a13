// The agent's side of chat on channel 1, for tests and the demo: it accepts
// the console's start request (or refuses it with an end message, or never
// answers), keeps the lines the console sends, answers each line by echoing
// it or with the next scripted reply, and can type lines of its user and end
// the chat on its own.
//
// It reads the console's messages with its own code: the tool header, the
// kind byte, text chunks in the agent's code page gathered up to the zero
// byte that ends a line.
//
// Threads: messages are handled on the view link's thread; type() and end()
// may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "refagent/agent_view_link.h"

namespace zel::refagent {

enum class ChatAnswer { kAccept, kRefuse, kSilent };

struct ChatAgentOptions {
  ChatAnswer answer = ChatAnswer::kAccept;
  // Each line the console sends is answered with the next of these; when
  // they are used up (or there are none), with the line itself when echo is
  // on.
  std::vector<std::string> replies;
  bool echo = true;
  // The agent ends the chat after this many lines from the console (0:
  // never).
  int endAfterLines = 0;
  // The agent's code page (1252, 1251, 932 ...) and the name its lines
  // start with ("<name>(Remote): ").
  uint16_t codePage = 1252;
  std::string name = "AGENT";
};

struct ChatAgentCounters {
  int starts = 0;
  int ends = 0;                                   // end messages from the console
  std::vector<std::string> lines;                 // whole lines from the console, in UTF-8
  std::vector<size_t> chunkSizes;                 // text payload bytes of each text message
  std::vector<std::vector<uint8_t>> rawMessages;  // every message as received
};

class ChatAgentService {
 public:
  // Serves channel 1 of `link`, which must outlive this service.
  ChatAgentService(AgentViewLink& link, ChatAgentOptions options);
  ~ChatAgentService();
  ChatAgentService(const ChatAgentService&) = delete;
  ChatAgentService& operator=(const ChatAgentService&) = delete;

  // The agent's user types `text` (UTF-8): one line to the console.
  bool type(const std::string& text);
  // The agent's user ends the chat.
  bool end();

  ChatAgentCounters counters() const;
  bool waitFor(const std::function<bool(const ChatAgentCounters&)>& condition,
               std::chrono::milliseconds timeout) const;

  // The longest line kept; the rest of a longer line is dropped.
  static constexpr size_t kLineLimit = 1 << 20;

 private:
  // Everything a message being handled needs: the view link's service holds
  // it too, so a message still being served when the service goes finds it.
  struct Core;
  AgentViewLink& link_;
  std::shared_ptr<Core> core_;
};

// The agent's code-page text of UTF-8 `text` and back ("?" and U+FFFD for
// what does not convert).
std::string agentEncode(uint16_t codePage, const std::string& text);
std::string agentDecode(uint16_t codePage, const std::string& bytes);

}  // namespace zel::refagent
