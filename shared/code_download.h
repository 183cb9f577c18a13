// The console's side of the agent code download: the 512-byte chunk request
// and the agent's acknowledgement, which repeats the chunk number and the
// 16-bit sum of the chunk's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zel::shared {

inline constexpr size_t kCodeRequestSize = 512;
inline constexpr size_t kCodeChunkLimit = 500;
inline constexpr uint16_t kLastCodeChunk = 0xFFFF;

// Loaded code types with a meaning of their own.
namespace code_type {
inline constexpr uint8_t kPermissionPrompt = 6;
inline constexpr uint8_t kNtAgent = 0xFD;  // takes no code; NT authentication is re-negotiated
inline constexpr uint8_t kNoCode = 0xFE;   // takes no code
inline constexpr uint8_t kNone = 0xFF;     // nothing loaded (or a download under way)
inline constexpr uint8_t kFirstBlock = 1;
inline constexpr uint8_t kLastBlock = 14;
}  // namespace code_type

// One chunk request: `chunk` holds at most 500 bytes (more are not sent).
std::vector<uint8_t> encodeCodeChunk(uint16_t chunkNumber, uint16_t codeType, uint16_t offset,
                                     std::span<const uint8_t> chunk);

struct CodeChunkReply {
  uint16_t chunkNumber = 0;
  uint16_t sum = 0;
};

// Nothing for a reply too short to hold both fields.
std::optional<CodeChunkReply> decodeCodeChunkReply(std::span<const uint8_t> reply);

// The 16-bit sum of the bytes.
uint16_t codeByteSum(std::span<const uint8_t> bytes);

}  // namespace zel::shared
