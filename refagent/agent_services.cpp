/*
 * Answers the negotiation, permission-prompt and code-download requests of the reference agent as
 * the test's scenarios direct, with one mutex guarding all scenario state and counters.
 * answerNegotiation starts from the answer the free refagent::answerNegotiation builds and
 * rewrites its result. It gives a set number of busy answers first. Then, when an NT account is
 * required, it answers "use this type" and after that "credentials required" until the account has
 * authenticated. answerService sends group-6 permission requests and function-1 code chunks to
 * their handlers and returns nothing for other requests. Code chunks build a block whose last
 * chunk sets the type loadedCodeType reports.
 */
#include "refagent/agent_services.h"

#include <algorithm>

#include "refagent/agent_wire.h"

namespace zel::refagent {

namespace {

constexpr uint8_t kReplyBit = 0x80;
constexpr size_t kResultAt = 2;
constexpr size_t kSecurityTypeAt = 9;
constexpr size_t kAuthorityAt = 58;
constexpr uint16_t kAccepted = 0;
constexpr uint16_t kUseType = 2;
constexpr uint16_t kCredentialsRequired = 0xFFF7;
constexpr uint16_t kBusy = 0xFFFE;

constexpr uint8_t kPermissionGroup = 0x06;
constexpr uint16_t kPromptStart = 0xCBB6;
constexpr uint16_t kPromptStatus = 0xCBB7;
constexpr uint16_t kPromptCancel = 0xCBB9;
constexpr int32_t kEndedWithoutAnswer = 2;

constexpr uint8_t kCodeFunction = 0x01;
constexpr uint16_t kLastChunk = 0xFFFF;
constexpr uint16_t kDropCode = 0xFF;
constexpr size_t kChunkAt = 10;
constexpr size_t kChunkLimit = 500;

std::vector<uint8_t> head(const std::vector<uint8_t>& request, size_t size) {
  std::vector<uint8_t> answer(size, 0);
  answer[0] = static_cast<uint8_t>(request[0] | kReplyBit);
  answer[1] = request[1];
  return answer;
}

// A NUL-terminated text from `at`; `next` receives the offset after it.
std::string textAt(const std::vector<uint8_t>& bytes, size_t at, size_t& next) {
  std::string text;
  while (at < bytes.size() && bytes[at] != 0) {
    text.push_back(static_cast<char>(bytes[at++]));
  }
  next = at + 1;
  return text;
}

}  // namespace

void AgentServices::setNegotiationScenario(const NegotiationScenario& scenario) {
  std::lock_guard lock(mutex_);
  negotiation_ = scenario;
  // A new scenario restarts its busy answers and forgets an earlier "use this type".
  busyAnswered_ = 0;
  toldToUseNt_ = false;
}

void AgentServices::setPermissionScenario(const PermissionScenario& scenario) {
  std::lock_guard lock(mutex_);
  permission_ = scenario;
}

void AgentServices::setCodeScenario(const CodeScenario& scenario) {
  std::lock_guard lock(mutex_);
  code_ = scenario;
  sumsSpoiled_ = 0;
}

void AgentServices::setNtAuthenticated(bool authenticated) {
  std::lock_guard lock(mutex_);
  counters_.ntAuthenticated = authenticated;
}

std::vector<uint8_t> AgentServices::answerNegotiation(const AgentProfile& profile,
                                                      const std::vector<uint8_t>& request,
                                                      NegotiationSeen& seen, const NtlmSeen& nt) {
  // The free function builds the answer and fills `seen` before the lock is taken.
  std::vector<uint8_t> answer = refagent::answerNegotiation(profile, request, seen);
  std::lock_guard lock(mutex_);
  uint16_t result = get16(answer, kResultAt);
  // Busy answers come before any other rule. With busyAnswers 2, the first two negotiations get
  // kBusy and the third is judged normally.
  if (busyAnswered_ < negotiation_.busyAnswers) {
    ++busyAnswered_;
    result = kBusy;
  } else if (!profile.negotiationResult && negotiation_.ntAccountRequired &&
             seen.offeredType == profile.securityType) {
    // The acceptor's verdict on the last exchange; with an account named,
    // only that account will do.
    const bool authenticated =
        negotiation_.ntAccount.empty()
            ? counters_.ntAuthenticated
            : counters_.ntAuthenticated && nt.completed >= 3 && nt.user == negotiation_.ntAccount;
    // Unauthenticated, the first answer says to use the type and later ones say credentials are
    // required. Success clears the flag, so a later failure starts again with "use this type".
    if (authenticated) {
      result = kAccepted;
      toldToUseNt_ = false;
    } else {
      result = toldToUseNt_ ? kCredentialsRequired : kUseType;
      toldToUseNt_ = true;
    }
  }
  put16(answer, kResultAt, result);
  // The security type byte is always the profile's, whatever the free function wrote.
  answer[kSecurityTypeAt] = profile.securityType;
  seen.accepted = result == kAccepted;
  // The authority text is written NUL-terminated at offset 58, growing a shorter answer to fit.
  if (!negotiation_.authorityText.empty()) {
    const std::string& text = negotiation_.authorityText;
    if (answer.size() < kAuthorityAt + text.size() + 1) {
      answer.resize(kAuthorityAt + text.size() + 1);
    }
    std::copy(text.begin(), text.end(), answer.begin() + kAuthorityAt);
    answer[kAuthorityAt + text.size()] = 0;
  }
  // answerBytes can only cut the answer short, never lengthen it.
  if (negotiation_.answerBytes) answer.resize(std::min(answer.size(), *negotiation_.answerBytes));
  return answer;
}

std::optional<std::vector<uint8_t>> AgentServices::answerService(
    const std::vector<uint8_t>& request) {
  if (request.size() >= 4 && request[0] == kPermissionGroup && request[1] == 0) {
    return answerPermission(request);
  }
  if (request.size() >= 2 && request[0] == 0 && request[1] == kCodeFunction) {
    return answerCodeChunk(request);
  }
  return std::nullopt;
}

std::vector<uint8_t> AgentServices::answerPermission(const std::vector<uint8_t>& request) {
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> answer = head(request, 4);
  switch (get16(request, 2)) {
    case kPromptStart: {
      size_t next = 4;
      counters_.permissionProgram = textAt(request, next, next);
      counters_.permissionArguments = textAt(request, next, next);
      // Prompt answers are used in order and the last one repeats; with answers {5, 7}, prompts
      // get 5, 7, 7. With no answers given, a fixed default is used.
      const size_t index =
          std::min<size_t>(counters_.permissionPrompts, permission_.answers.size() - 1);
      promptAnswer_ = permission_.answers.empty() ? 33 : permission_.answers[index];
      ++counters_.permissionPrompts;
      prompting_ = true;
      cancelled_ = false;
      promptStart_ = std::chrono::steady_clock::now();
      break;
    }
    case kPromptStatus: {
      ++counters_.permissionPolls;
      int32_t status = kEndedWithoutAnswer;
      if (prompting_) {
        // Polls report waitingStatus until `delay` has passed since the start, then the chosen
        // answer. After a cancel they report kEndedWithoutAnswer until a new prompt starts.
        const bool answered = std::chrono::steady_clock::now() - promptStart_ >= permission_.delay;
        status = answered ? promptAnswer_ : permission_.waitingStatus;
      }
      if (cancelled_) status = kEndedWithoutAnswer;
      put16(answer, 2, static_cast<uint16_t>(status));
      break;
    }
    case kPromptCancel:
      ++counters_.permissionCancels;
      prompting_ = false;
      cancelled_ = true;
      break;
    default:
      put16(answer, 2, 0xFFFF);
      break;
  }
  return answer;
}

std::vector<uint8_t> AgentServices::answerCodeChunk(const std::vector<uint8_t>& request) {
  std::lock_guard lock(mutex_);
  const uint16_t number = get16(request, 2);
  const uint16_t type = get16(request, 4);
  const uint16_t offset = get16(request, 6);
  // The length is capped at 500 and, in the loop, by the bytes present after the 10-byte header.
  const size_t length = std::min<size_t>(get16(request, 8), kChunkLimit);
  ++counters_.codeRequests;
  counters_.chunkNumbers.push_back(number);
  counters_.chunkOffsets.push_back(offset);

  uint32_t sum = 0;
  std::vector<uint8_t> chunk;
  for (size_t i = 0; i < length && kChunkAt + i < request.size(); ++i) {
    chunk.push_back(request[kChunkAt + i]);
    sum += request[kChunkAt + i];
  }
  std::vector<uint8_t> answer = head(request, 10);
  put16(answer, 4, number);
  // The first badSums replies carry the byte sum plus one and store nothing, so the console has to
  // send those chunks again.
  if (sumsSpoiled_ < code_.badSums) {
    ++sumsSpoiled_;
    put16(answer, 8, static_cast<uint16_t>(sum + 1));
    return answer;
  }
  put16(answer, 8, static_cast<uint16_t>(sum));

  // Chunk number 0xFFFF with type 0xFF and no bytes drops the code: the block empties and the
  // loaded type becomes 0xFF.
  if (number == kLastChunk && type == kDropCode && length == 0) {
    ++counters_.codeDrops;
    loaded_ = 0xFF;
    block_.clear();
    return answer;
  }
  // Chunk 0 starts a new block, and each chunk is copied at its offset, growing the block as
  // needed. For example, 100 bytes at offset 500 make the block 600 bytes long.
  if (number == 0) block_.clear();
  if (block_.size() < size_t{offset} + chunk.size()) block_.resize(size_t{offset} + chunk.size());
  std::copy(chunk.begin(), chunk.end(), block_.begin() + offset);
  if (number == kLastChunk) {
    counters_.lastBlock = block_;
    loaded_ = static_cast<uint8_t>(type);
  }
  return answer;
}

uint8_t AgentServices::loadedCodeType(uint8_t reported) const {
  std::lock_guard lock(mutex_);
  // Gives the profile's reported type until a block has been loaded or dropped.
  return loaded_.value_or(reported);
}

ServiceCounters AgentServices::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

}  // namespace zel::refagent
