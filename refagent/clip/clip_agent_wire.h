// The clipboard messages as the agent writes and reads them, inside order
// 199 (downstream) and upstream record 13: subtype at 1, u32 total length
// at 2, then the subtype's fields (formats list 1, render request 2, data
// header 3, file request 4, data chunk 5). The agent's own code, written
// from its side of the format.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zel::refagent::clip {

inline constexpr uint8_t kOrderClipboardReady = 198;
inline constexpr uint8_t kOrderClipboardData = 199;
inline constexpr uint8_t kUpClipboardEnable = 12;
inline constexpr uint8_t kUpClipboardData = 13;
inline constexpr size_t kAgentChunk = 32512;

using Bytes = std::vector<uint8_t>;

Bytes formatsMessage(const std::vector<uint16_t>& formats);
Bytes renderRequestMessage(uint32_t format, uint64_t tag);
Bytes dataHeaderMessage(uint32_t format, uint32_t size, uint64_t tag);
Bytes fileRequestMessage(uint64_t tag, const std::string& path);
// `more` as the agent sets it: all ones exactly when the chunk is full.
Bytes chunkMessage(uint64_t tag, std::span<const uint8_t> data);
// The same chunk put behind the orders already in `out` (one view message
// may carry several orders).
void appendChunkMessage(Bytes& out, uint64_t tag, std::span<const uint8_t> data);

// One message from the console, as far as the agent reads it.
struct ConsoleClip {
  uint8_t subtype = 0;
  std::vector<uint16_t> formats;
  uint32_t format = 0;
  uint32_t size = 0;
  uint64_t tag = 0;
  std::string path;
  Bytes data;
};
std::optional<ConsoleClip> readConsoleClip(std::span<const uint8_t> record);

// A file-list record as the agent writes and reads it.
struct AgentFileItem {
  std::string path;  // full path on the sending side
  uint16_t nameOffset = 0;
  bool folder = false;
  uint64_t size = 0;
};
Bytes fileListData(const std::vector<AgentFileItem>& items);
std::optional<std::vector<AgentFileItem>> readFileListData(std::span<const uint8_t> data);

}  // namespace zel::refagent::clip
