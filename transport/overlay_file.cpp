#include "transport/overlay_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

#include "shared/byte_order.h"

namespace zel::transport {

namespace {

constexpr uint8_t kShortJump = 0xEB;
constexpr uint8_t kNearJump = 0xE9;

// Reads `size` bytes at `offset`; false when the file ends before them.
bool readAt(std::ifstream& file, uint64_t offset, uint8_t* out, size_t size) {
  file.clear();
  file.seekg(static_cast<std::streamoff>(offset));
  if (!file) return false;
  file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
  return static_cast<size_t>(file.gcount()) == size;
}

}  // namespace

std::optional<std::vector<uint8_t>> readOverlayBlock(const std::filesystem::path& path,
                                                     uint32_t type, uint32_t sizeLimit) {
  if (type < 1 || type > kOverlayBlocksKept) return std::nullopt;
  std::error_code error;
  const uint64_t fileSize = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;

  std::array<uint8_t, kOverlayMarkerSearch> head{};
  const size_t headSize = static_cast<size_t>(std::min<uint64_t>(fileSize, head.size()));
  if (!readAt(file, 0, head.data(), headSize)) return std::nullopt;
  const size_t versionLength = std::strlen(kOverlayVersion);
  if (headSize < kOverlayVersionOffset + versionLength ||
      std::memcmp(head.data() + kOverlayVersionOffset, kOverlayVersion, versionLength) != 0) {
    return std::nullopt;
  }
  const uint8_t* marker = std::find(head.data(), head.data() + headSize, kOverlayMarker);
  if (marker == head.data() + headSize) return std::nullopt;
  const uint64_t countAt = static_cast<uint64_t>(marker - head.data()) + 1;

  uint8_t countBytes[2];
  if (!readAt(file, countAt, countBytes, sizeof(countBytes))) return std::nullopt;
  const uint32_t count = shared::loadU16(countBytes);
  if (count < 1 || type > count) return std::nullopt;

  // Only the offsets up to block `type` are needed.
  std::array<uint8_t, 4 * (kOverlayBlocksKept + 1)> table{};
  const size_t tableSize = 4 * (size_t{type} + 1);
  if (!readAt(file, countAt + 2, table.data(), tableSize)) return std::nullopt;
  const uint32_t begin = shared::loadU32(table.data() + size_t{4} * (type - 1));
  const uint32_t end = shared::loadU32(table.data() + size_t{4} * type);
  if (end < begin || end > fileSize || end - begin > sizeLimit || end == begin) {
    return std::nullopt;
  }
  std::vector<uint8_t> block(end - begin);
  if (!readAt(file, begin, block.data(), block.size())) return std::nullopt;
  if (block.front() != kShortJump && block.front() != kNearJump) return std::nullopt;
  return block;
}

}  // namespace zel::transport
