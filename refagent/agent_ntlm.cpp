/*
 * Answers the console's token-chunk and answer-fetch requests of the NT handshake, and hands
 * established contexts to the view link for sealing. answer() sends a request whose second byte is
 * 5 to answerChunk and any other request to answerFetch, with mutex_ held, then reports a verdict
 * outside the lock. answerChunk gathers a context's incoming token in order and steps the acceptor
 * once the announced total has arrived. It keeps the acceptor's output token, which answerFetch
 * hands out in pieces. A completed context becomes `established`, which seal and unseal reach
 * through sealingContext.
 */
#include "refagent/agent_ntlm.h"

#include <algorithm>

#include "refagent/agent_wire.h"

namespace zel::refagent {

namespace {

constexpr uint8_t kReplyBit = 0x80;
constexpr uint16_t kNoSealing = 0x8000;
constexpr uint16_t kMoreExpected = 1;
constexpr uint16_t kAnswerReady = 2;
constexpr uint16_t kComplete = 0;
constexpr uint16_t kRefused = 0xFFF7;
constexpr size_t kChunkAt = 12;
constexpr size_t kAnswerAt = 10;

// Builds a zeroed reply of `size` bytes that echoes the request's first two bytes, with the reply
// bit set in the first.
std::vector<uint8_t> head(const std::vector<uint8_t>& request, size_t size) {
  std::vector<uint8_t> reply(size, 0);
  reply[0] = static_cast<uint8_t>(request[0] | kReplyBit);
  reply[1] = request[1];
  return reply;
}

}  // namespace

void AgentNtlm::setAnswerChunk(size_t bytes) {
  std::lock_guard lock(mutex_);
  // Zero is raised to 1 so that every fetch of a token with bytes left still moves forward.
  answerChunk_ = std::max<size_t>(bytes, 1);
}

void AgentNtlm::setVerdictListener(std::function<void(bool accepted)> listener) {
  std::lock_guard lock(mutex_);
  verdict_ = std::move(listener);
}

NtlmSeen AgentNtlm::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<uint8_t> AgentNtlm::answer(const std::vector<uint8_t>& request) {
  std::function<void(bool)> verdict;
  std::optional<bool> accepted;
  std::vector<uint8_t> reply;
  {
    std::lock_guard lock(mutex_);
    if (request.size() > 1 && request[1] == 5) {
      uint32_t completed = seen_.completed;
      reply = answerChunk(request);
      uint16_t status = get16(reply, 2);
      // Accepted only when this chunk completed a context numbered 2 once the no-sealing bit is
      // masked, e.g. 0x8002. A refused status reports rejection. Completing context 0 or 1 gives
      // kComplete and no verdict.
      if (seen_.completed != completed && (seen_.lastContextNumber & ~kNoSealing) == 2) {
        accepted = true;
      } else if (status != kComplete && status != kMoreExpected && status != kAnswerReady) {
        accepted = false;
      }
    } else {
      reply = answerFetch(request);
    }
    // The listener is copied under the lock so it can be called after the lock is released.
    verdict = verdict_;
  }
  // Outside the lock: the listener may take locks of its own.
  if (accepted && verdict) verdict(*accepted);
  return reply;
}

std::vector<uint8_t> AgentNtlm::answerChunk(const std::vector<uint8_t>& request) {
  ++seen_.chunks;
  std::vector<uint8_t> reply = head(request, 6);
  // Bit 0x8000 of the context number asks for no sealing, and the other bits index contexts_, so
  // 0x8001 selects context 1 without sealing.
  uint16_t number = get16(request, 4);
  size_t index = number & ~kNoSealing;
  size_t total = get16(request, 6);
  size_t offset = get16(request, 8);
  size_t length = get16(request, 10);
  seen_.lastContextNumber = number;
  // Every chunk reply, even a refused one, takes the next 16-bit sequence, so the first reply
  // carries 0x3C01.
  sequence_ = static_cast<uint16_t>(sequence_ + 1);
  put16(reply, 4, sequence_);
  // Refuses an index beyond the three contexts, and a request shorter than the 12-byte header plus
  // its announced length.
  if (index >= contexts_.size() || request.size() < kChunkAt + length) {
    put16(reply, 2, kRefused);
    return reply;
  }
  Context& context = contexts_[index];
  // Offset 0 restarts the token, and each later chunk must start where the gathered bytes end. For
  // example, with total 300, chunks (0, 200) and then (200, 100) complete the token.
  if (offset == 0) context.incoming.clear();
  if (offset != context.incoming.size() || offset + length > total) {
    put16(reply, 2, kRefused);
    return reply;
  }
  context.incoming.insert(context.incoming.end(), request.begin() + kChunkAt,
                          request.begin() + static_cast<ptrdiff_t>(kChunkAt + length));
  if (context.incoming.size() < total) {
    put16(reply, 2, kMoreExpected);
    return reply;
  }
  // The acceptor credentials are acquired on first need and shared by all later contexts.
  if (!credentials_) {
    credentials_ = security::NtlmCredentials::acquire(security::Role::kAcceptor, "", "", "");
  }
  // The pending acceptor lives across continue steps, and a failed step drops it so the next token
  // starts a new exchange.
  if (!context.pending) context.pending = security::NtlmContext::acceptor(credentials_);
  if (!context.pending) {
    put16(reply, 2, kRefused);
    return reply;
  }
  security::StepResult step = context.pending->step(context.incoming);
  context.answer = step.token;
  switch (step.status) {
    case security::StepStatus::kContinue:
      put16(reply, 2, kAnswerReady);
      break;
    case security::StepStatus::kComplete:
      // `established` is shared, so a sealer still holding the previous context keeps it alive
      // while this one replaces it.
      context.established = std::move(context.pending);
      context.sealingAsked = (number & kNoSealing) == 0;
      ++seen_.completed;
      seen_.user = context.established->peerName();
      put16(reply, 2, kComplete);
      break;
    case security::StepStatus::kFailed:
      context.pending.reset();
      put16(reply, 2, kRefused);
      break;
  }
  return reply;
}

std::vector<uint8_t> AgentNtlm::answerFetch(const std::vector<uint8_t>& request) {
  ++seen_.fetches;
  // Fetch layout: the context number at offset 4 and the offset into the answer token at 6.
  size_t index = get16(request, 4) & ~kNoSealing;
  size_t offset = get16(request, 6);
  // An offset equal to the token size is allowed and yields an empty last piece.
  if (index >= contexts_.size() || offset > contexts_[index].answer.size()) {
    std::vector<uint8_t> reply = head(request, kAnswerAt);
    put16(reply, 2, kRefused);
    return reply;
  }
  const std::vector<uint8_t>& token = contexts_[index].answer;
  // Status is 1 while bytes remain after this piece. For a 1000-byte token with 488-byte pieces,
  // offsets 0 and 488 give status 1, and offset 976 gives 24 bytes with status 0.
  size_t length = std::min(answerChunk_, token.size() - offset);
  std::vector<uint8_t> reply = head(request, kAnswerAt);
  put16(reply, 2, offset + length < token.size() ? 1 : 0);
  put16(reply, 4, static_cast<uint16_t>(offset));
  put16(reply, 6, static_cast<uint16_t>(token.size()));
  put16(reply, 8, static_cast<uint16_t>(length));
  reply.insert(reply.end(), token.begin() + static_cast<ptrdiff_t>(offset),
               token.begin() + static_cast<ptrdiff_t>(offset + length));
  return reply;
}

std::shared_ptr<security::NtlmContext> AgentNtlm::sealingContext(int index) const {
  std::lock_guard lock(mutex_);
  // The index is not checked, and callers pass only 1 or 2.
  const Context& context = contexts_[static_cast<size_t>(index)];
  if (!context.established || !context.sealingAsked) return nullptr;
  return context.established;
}

bool AgentNtlm::sealing() const {
  // Sealing holds only when both directions' contexts are established and both asked for sealing.
  return sealingContext(1) != nullptr && sealingContext(2) != nullptr;
}

std::optional<std::vector<uint8_t>> AgentNtlm::seal(std::span<const uint8_t> body) {
  std::shared_ptr<security::NtlmContext> context = sealingContext(2);
  if (!context) return std::nullopt;
  return context->seal(body);
}

std::optional<std::vector<uint8_t>> AgentNtlm::unseal(std::span<const uint8_t> sealed) {
  std::shared_ptr<security::NtlmContext> context = sealingContext(1);
  if (!context) return std::nullopt;
  return context->unseal(sealed);
}

}  // namespace zel::refagent
