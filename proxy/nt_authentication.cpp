#include "proxy/nt_authentication.h"

#include <algorithm>

#include "proxy/nt_messages.h"

namespace zel::proxy {

namespace {

enum class Outcome { kGoOn, kComplete, kRefused, kBroken };

// Sends `token` in chunks: kComplete when a chunk status was 0.
Outcome sendToken(std::span<const uint8_t> token, uint16_t context, uint16_t& sequence,
                  const AgentExchange& exchange) {
  bool complete = false;
  size_t offset = 0;
  do {
    size_t length = std::min(kNtChunkLimit, token.size() - offset);
    std::optional<std::vector<uint8_t>> reply =
        exchange(encodeNtTokenChunk(sequence, context, static_cast<uint16_t>(token.size()),
                                    static_cast<uint16_t>(offset), token.subspan(offset, length)));
    std::optional<NtChunkReply> answer =
        reply ? decodeNtChunkReply(*reply) : std::optional<NtChunkReply>();
    if (!answer) return Outcome::kBroken;
    sequence = answer->sequence;
    if (answer->status == 0) {
      complete = true;
    } else if (answer->status != 1 && answer->status != 2) {
      return Outcome::kRefused;
    }
    offset += length;
  } while (offset < token.size());
  return complete ? Outcome::kComplete : Outcome::kGoOn;
}

// Fetches the agent's answer token into `token`.
Outcome fetchAnswer(uint16_t context, uint16_t sequence, const AgentExchange& exchange,
                    std::vector<uint8_t>& token) {
  token.clear();
  while (true) {
    uint16_t offset = static_cast<uint16_t>(token.size());
    std::optional<std::vector<uint8_t>> reply =
        exchange(encodeNtAnswerFetch(sequence, context, offset));
    std::optional<NtAnswerReply> answer =
        reply ? decodeNtAnswerReply(*reply) : std::optional<NtAnswerReply>();
    if (!answer) return Outcome::kBroken;
    if (answer->status != 0 && answer->status != 1) return Outcome::kRefused;
    if (answer->offset != offset || answer->chunk.size() > size_t{answer->total} - offset) {
      return Outcome::kBroken;
    }
    token.insert(token.end(), answer->chunk.begin(), answer->chunk.end());
    if (token.size() >= answer->total) return Outcome::kGoOn;
    // A chunk that brings nothing would repeat for ever.
    if (answer->chunk.empty()) return Outcome::kBroken;
  }
}

int32_t establish(const NtAuthenticationRequest& request, int index, uint16_t& sequence,
                  const AgentExchange& exchange, std::unique_ptr<security::NtlmContext>& out) {
  security::ContextRequest wanted;
  wanted.confidentiality = request.sealing;
  wanted.replayDetection = true;
  wanted.target = request.target;
  std::unique_ptr<security::NtlmContext> context =
      security::NtlmContext::initiator(request.credentials, wanted);
  if (!context) return nt_result::kFailed;
  uint16_t number = static_cast<uint16_t>(index) | (request.sealing ? 0 : kNtNoSealingMark);
  std::vector<uint8_t> answer;
  while (true) {
    security::StepResult step = context->step(answer);
    if (step.status == security::StepStatus::kFailed) return nt_result::kFailed;
    Outcome sent = sendToken(step.token, number, sequence, exchange);
    if (sent == Outcome::kBroken) return nt_result::kFailed;
    if (sent == Outcome::kRefused) return nt_result::kOk;
    Outcome fetched = fetchAnswer(number, sequence, exchange, answer);
    if (fetched == Outcome::kBroken) return nt_result::kFailed;
    if (fetched == Outcome::kRefused) return nt_result::kOk;
    if (sent == Outcome::kComplete) break;
    // The agent wants more, but this side has nothing more to say.
    if (context->complete()) return nt_result::kFailed;
  }
  if (context->complete()) out = std::move(context);
  return nt_result::kOk;
}

}  // namespace

int32_t runNtAuthentication(const NtAuthenticationRequest& request, uint16_t& sequence,
                            const AgentExchange& exchange, NtContexts& contexts) {
  for (auto& context : contexts)
    context.reset();
  if (!request.credentials) return nt_result::kNoCredentials;
  int32_t result = nt_result::kOk;
  for (int index = 0; index < kNtContextCount && result == nt_result::kOk; ++index)
    result = establish(request, index, sequence, exchange, contexts[index]);
  return result;
}

}  // namespace zel::proxy
