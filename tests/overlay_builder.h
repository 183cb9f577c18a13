// Builds agent code overlay files for tests, well-formed or broken on purpose.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zel::testing {

// A block of `size` bytes starting with a jump, the rest a pattern of `seed`.
inline std::vector<uint8_t> codeBlock(size_t size, uint8_t seed) {
  std::vector<uint8_t> block(size);
  for (size_t i = 0; i < size; ++i)
    block[i] = static_cast<uint8_t>(seed + i * 7);
  if (size > 0) block[0] = 0xEB;
  return block;
}

struct OverlayLayout {
  std::string version = "v3.0";
  size_t markerAt = 40;  // where the 0x1A marker goes
  bool marker = true;
  int64_t countOverride = -1;  // a count other than the number of blocks
};

// The bytes of an overlay holding `blocks` (block 1 first).
inline std::vector<uint8_t> overlayBytes(const std::vector<std::vector<uint8_t>>& blocks,
                                         const OverlayLayout& layout = {}) {
  std::vector<uint8_t> bytes(layout.markerAt, ' ');
  for (size_t i = 0; i < layout.version.size() && 17 + i < bytes.size(); ++i)
    bytes[17 + i] = static_cast<uint8_t>(layout.version[i]);
  bytes.push_back(layout.marker ? 0x1A : ' ');
  const uint16_t count =
      static_cast<uint16_t>(layout.countOverride >= 0 ? layout.countOverride : blocks.size());
  bytes.push_back(static_cast<uint8_t>(count));
  bytes.push_back(static_cast<uint8_t>(count >> 8));
  uint32_t offset = static_cast<uint32_t>(bytes.size() + 4 * (blocks.size() + 1));
  auto put32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k)
      bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  put32(offset);
  for (const auto& block : blocks) {
    offset += static_cast<uint32_t>(block.size());
    put32(offset);
  }
  for (const auto& block : blocks)
    bytes.insert(bytes.end(), block.begin(), block.end());
  return bytes;
}

inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zel::testing
