// Shared pieces of the connect tests: a reference agent on an address and
// port of its own (so that tests of several checkouts can run at once), and
// reading a session's log.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "refagent/reference_agent.h"
#include "transport/zellink.h"

namespace zel::testing {

// A reference agent on 127.x.y.0 and a free four-digit port; the console
// reaches it through the text "127.x.y.0:port" (a last part of 0 goes the
// host-name way, which honours the port).
class AgentHost {
 public:
  // `adjust` changes the agent's options other than its address and port.
  explicit AgentHost(const refagent::AgentProfile& profile = {},
                     const std::function<void(refagent::AgentOptions&)>& adjust = {}) {
    std::random_device seed;
    std::mt19937 random(seed() ^ static_cast<uint32_t>(getpid()));
    for (int attempt = 0; attempt < 50 && !agent_; ++attempt) {
      const int a = std::uniform_int_distribution<int>(100, 250)(random);
      const int b = std::uniform_int_distribution<int>(1, 254)(random);
      const int port = std::uniform_int_distribution<int>(2000, 9990)(random);
      refagent::AgentOptions options;
      options.address = "127." + std::to_string(a) + "." + std::to_string(b) + ".0";
      options.port = static_cast<uint16_t>(port);
      options.profile = profile;
      if (adjust) adjust(options);
      auto candidate = std::make_unique<refagent::ReferenceAgent>(options);
      if (candidate->start()) {
        formatted_ = options.address;
        text_ = options.address + ":" + std::to_string(port);
        agent_ = std::move(candidate);
      }
    }
    EXPECT_TRUE(agent_ != nullptr) << "no free address and port for an agent";
  }

  refagent::ReferenceAgent& agent() { return *agent_; }
  refagent::AgentServices& services() { return agent_->services(); }
  // The address text to open ("127.x.y.0:port") and its formatted form.
  const std::string& text() const { return text_; }
  const std::string& formatted() const { return formatted_; }

 private:
  std::unique_ptr<refagent::ReferenceAgent> agent_;
  std::string text_;
  std::string formatted_;
};

// The NT accounts of a test process, in the file that NTLM_USER_FILE names:
// LAB\alice is the proxy's own account, LAB\operator (password "Secret-2")
// the one operatorAccountOnly() agents take. Install them before the proxy
// starts (a test suite's set-up); both it and the agents' acceptors read them.
inline std::string ntlmUsersFile() {
  return ::testing::TempDir() + "zel-nt-users-" + std::to_string(getpid());
}
inline void installNtlmUsers() {
  std::ofstream(ntlmUsersFile()) << "LAB:alice:Wonder-1\nLAB:operator:Secret-2\n";
  setenv("NTLM_USER_FILE", ntlmUsersFile().c_str(), 1);
}
inline void removeNtlmUsers() {
  std::error_code ignored;
  std::filesystem::remove(ntlmUsersFile(), ignored);
}

// An agent whose user must allow each tool (user security bit 0).
inline refagent::AgentProfile askingAgent() {
  refagent::AgentProfile profile;
  profile.userSecurity = 1;
  return profile;
}

// An agent of the NT family that wants NT authentication of `type` (2 sealed, 3 not).
inline refagent::AgentProfile ntAgent(uint8_t type = 2) {
  refagent::AgentProfile profile;
  profile.securityType = type;
  profile.loadedCodeType = 0xFD;
  return profile;
}

// The agent takes only the account LAB\operator, not the proxy's own.
inline refagent::NegotiationScenario operatorAccountOnly() {
  refagent::NegotiationScenario scenario;
  scenario.ntAccountRequired = true;
  scenario.ntAccount = "LAB\\operator";
  return scenario;
}

struct LogLine {
  std::string text;
  uint32_t flags = 0;
};

// Takes every entry of the session's log.
inline std::vector<LogLine> drainLog(ClientHandle handle) {
  std::vector<LogLine> lines;
  char text[300];
  uint32_t tick = 0;
  uint32_t flags = 0;
  while (lines.size() < 1000 && ReadLogMessage(handle, &tick, &flags, text, sizeof(text)) >= 0) {
    lines.push_back({text, flags});
  }
  return lines;
}

// The flags of the first entry with `text`, or nothing.
inline std::optional<uint32_t> flagsOf(const std::vector<LogLine>& lines, const std::string& text) {
  for (const LogLine& line : lines) {
    if (line.text == text) return line.flags;
  }
  return std::nullopt;
}

inline int countOf(const std::vector<LogLine>& lines, const std::string& text) {
  int count = 0;
  for (const LogLine& line : lines)
    count += line.text == text ? 1 : 0;
  return count;
}

// Cancels with `cancel` until `pending` (the future of a call that waits on
// the agent) is ready, at most a minute. A cancel pulses the handle's cancel
// event, which ends a wait under way and nothing later: the agent having the
// request does not mean that the caller has reached its wait yet (a loaded
// machine may hold it back), so the cancel is given again until it has ended.
template <typename Future, typename Cancel>
bool cancelUntilReady(Future& pending, Cancel cancel) {
  for (int tries = 0; tries < 600; ++tries) {
    cancel();
    if (pending.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) return true;
  }
  return false;
}

// Opens a channel of the agent at `address`, expecting success.
inline ClientHandle openChannel(const std::string& address, int32_t channel) {
  int32_t code = 99;
  ClientHandle handle = GetClientHandleEx(address.c_str(), channel, 0, &code);
  EXPECT_EQ(code, 0) << address << " channel " << channel;
  return handle;
}

// For a chat channel connected with the core service's key: the session is
// of security type 6 and encrypted, and the agent reads the console's
// diagnostic message on the view link with the key it holds.
inline void expectIssuedKeyOnTheViewLink(AgentHost& host, ClientHandle chat) {
  EXPECT_EQ(GetClientSecurityType(chat), 6);
  EXPECT_EQ(IsEncryptionEnabled(chat), 1);
  ASSERT_EQ(SetClientDiagnostic(chat, 3, 0), 1);
  auto& view = host.agent().view();
  ASSERT_TRUE(
      view.waitFor([](const auto& c) { return c.messages >= 1; }, std::chrono::seconds(30)));
  bool found = false;
  for (const auto& message : view.messages()) {
    found = found || message.body == std::vector<uint8_t>{11, 8, 0, 4, 3, 0, 0, 0};
  }
  EXPECT_TRUE(found) << "the agent deciphers the console's message with the issued key";
}

}  // namespace zel::testing
