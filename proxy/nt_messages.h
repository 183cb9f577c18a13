// The requests of the NT authentication exchange on the request link and
// their replies.
//
// Token chunk (0, 5): u16 sequence value, u16 context number, u16 total token
// length, u16 offset of the chunk, u16 chunk length, the chunk (at most 488
// bytes, so that a request fills at most 500). Reply: u16 status at 2 (1 and
// 2: go on; 0: the agent's context is complete; anything else: refused), u16
// new sequence value at 4.
//
// Answer fetch (0, 6): u16 sequence value, u16 context number, u16 offset
// wanted. Reply: u16 status at 2 (0 or 1), u16 offset at 4, u16 total length
// at 6, u16 chunk length at 8, the chunk from 10.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zel::proxy {

inline constexpr size_t kNtChunkLimit = 488;
// The context number sent when sealing is not asked for.
inline constexpr uint16_t kNtNoSealingMark = 0x8000;

std::vector<uint8_t> encodeNtTokenChunk(uint16_t sequence, uint16_t context, uint16_t total,
                                        uint16_t offset, std::span<const uint8_t> chunk);
std::vector<uint8_t> encodeNtAnswerFetch(uint16_t sequence, uint16_t context, uint16_t offset);

struct NtChunkReply {
  uint16_t status = 0;
  uint16_t sequence = 0;
};
// Nothing for a reply too short to hold its fields.
std::optional<NtChunkReply> decodeNtChunkReply(std::span<const uint8_t> reply);

struct NtAnswerReply {
  uint16_t status = 0;
  uint16_t offset = 0;
  uint16_t total = 0;
  std::span<const uint8_t> chunk;  // points into the reply
};
// Nothing for a reply too short for its fields or for the chunk it announces.
std::optional<NtAnswerReply> decodeNtAnswerReply(std::span<const uint8_t> reply);

}  // namespace zel::proxy
