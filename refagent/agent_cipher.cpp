#include "refagent/agent_cipher.h"

// The low-level RC4 interface is kept for compatibility by the crypto library.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>

#include <algorithm>
#include <array>

namespace zel::refagent {

struct AgentCipher::State {
  RC4_KEY key;
};

AgentCipher::AgentCipher(const std::string& sessionKey) : state_(std::make_unique<State>()) {
  std::array<unsigned char, 256> padded{};
  std::copy_n(sessionKey.begin(), std::min(sessionKey.size(), padded.size()), padded.begin());
  RC4_set_key(&state_->key, static_cast<int>(padded.size()), padded.data());
}

AgentCipher::~AgentCipher() = default;

void AgentCipher::apply(std::span<uint8_t> bytes) {
  RC4(&state_->key, bytes.size(), bytes.data(), bytes.data());
}

}  // namespace zel::refagent
