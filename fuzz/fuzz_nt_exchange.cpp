// The NT authentication exchange against hostile replies, and unsealing of
// hostile bodies. The first byte chooses:
//   0  the two reply decoders on the rest;
//   1  a whole exchange (a real NTLM initiator) whose replies are cut from the
//      rest: each reply is a u8 length and that many bytes; the input running
//      out means no reply;
//   2  the rest unsealed by an established context.
// Nothing may crash, hang or read outside the input; every exchange ends.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>

#include "platform/security/ntlm.h"
#include "proxy/nt_authentication.h"
#include "proxy/nt_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace security = zel::security;

struct Fixture {
  std::shared_ptr<security::NtlmCredentials> user;
  std::unique_ptr<security::NtlmContext> established;

  Fixture() {
    std::string path = "/tmp/zel-fuzz-nt-users-" + std::to_string(getpid());
    std::ofstream(path) << "LAB:alice:Wonder-1\n";
    setenv("NTLM_USER_FILE", path.c_str(), 1);
    user =
        security::NtlmCredentials::acquire(security::Role::kInitiator, "alice", "LAB", "Wonder-1");
    auto acceptor = security::NtlmContext::acceptor(
        security::NtlmCredentials::acquire(security::Role::kAcceptor, "", "", ""));
    auto initiator = security::NtlmContext::initiator(user, {true, true, ""});
    std::vector<uint8_t> answer;
    for (int round = 0; round < 4 && !acceptor->complete(); ++round) {
      security::StepResult sent = initiator->step(answer);
      answer = acceptor->step(sent.token).token;
    }
    established = std::move(acceptor);
    unlink(path.c_str());
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::span<const uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      zel::proxy::decodeNtChunkReply(rest);
      auto answer = zel::proxy::decodeNtAnswerReply(rest);
      if (answer && (answer->chunk.data() < rest.data() ||
                     answer->chunk.data() + answer->chunk.size() > rest.data() + rest.size())) {
        std::abort();
      }
      break;
    }
    case 1: {
      zel::proxy::NtAuthenticationRequest request;
      request.credentials = fixture().user;
      request.sealing = true;
      size_t calls = 0;
      zel::proxy::AgentExchange exchange =
          [&](std::span<const uint8_t>) -> std::optional<std::vector<uint8_t>> {
        if (++calls > 10000) std::abort();  // an exchange that never ends
        if (rest.empty()) return std::nullopt;
        size_t length = std::min<size_t>(rest[0], rest.size() - 1);
        std::vector<uint8_t> reply(rest.begin() + 1, rest.begin() + 1 + length);
        rest = rest.subspan(1 + length);
        return reply;
      };
      uint16_t sequence = 0;
      zel::proxy::NtContexts contexts;
      zel::proxy::runNtAuthentication(request, sequence, exchange, contexts);
      break;
    }
    default:
      fixture().established->unseal(rest);
      break;
  }
  return 0;
}
