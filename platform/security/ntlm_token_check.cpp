#include "platform/security/ntlm_token_check.h"

#include <bitset>
#include <cstring>

namespace zel::security {

namespace {

constexpr uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr uint32_t kChallengeType = 2;
constexpr size_t kHeaderSize = 48;
constexpr size_t kTargetNameField = 12;
constexpr size_t kTargetInfoField = 40;
constexpr uint16_t kEndOfList = 0;

uint16_t load16(std::span<const uint8_t> m, size_t at) {
  return static_cast<uint16_t>(m[at] | (m[at + 1] << 8));
}

uint32_t load32(std::span<const uint8_t> m, size_t at) {
  return load16(m, at) | (static_cast<uint32_t>(load16(m, at + 2)) << 16);
}

// The bytes a field names, when they lie inside the message.
bool fieldBytes(std::span<const uint8_t> m, size_t field, std::span<const uint8_t>& out) {
  uint64_t length = load16(m, field);
  uint64_t offset = load32(m, field + 4);
  if (length == 0) {
    out = {};
    return true;
  }
  if (offset < kHeaderSize || offset + length > m.size()) return false;
  out = m.subspan(static_cast<size_t>(offset), static_cast<size_t>(length));
  return true;
}

// Each pair names its id once: the mechanism keeps the value of a pair as it
// reads it and drops (without freeing) the one an id named before.
bool wellFormedPairs(std::span<const uint8_t> pairs) {
  std::bitset<65536> seen;
  size_t at = 0;
  while (at + 4 <= pairs.size()) {
    uint16_t id = load16(pairs, at);
    size_t length = load16(pairs, at + 2);
    if (id == kEndOfList) return length == 0;
    if (seen.test(id)) return false;
    seen.set(id);
    at += 4;
    if (length > pairs.size() - at) return false;
    at += length;
  }
  return false;  // no end of the list
}

}  // namespace

bool wellFormedChallenge(std::span<const uint8_t> m) {
  if (m.size() < kHeaderSize || std::memcmp(m.data(), kSignature, sizeof kSignature) != 0 ||
      load32(m, 8) != kChallengeType) {
    return false;
  }
  std::span<const uint8_t> name;
  std::span<const uint8_t> info;
  if (!fieldBytes(m, kTargetNameField, name) || !fieldBytes(m, kTargetInfoField, info)) {
    return false;
  }
  // A target name of UTF-16 text; the mechanism cannot do without one.
  if (name.empty() || name.size() % 2 != 0) return false;
  return info.empty() || wellFormedPairs(info);
}

}  // namespace zel::security
