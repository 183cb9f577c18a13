// The file-list data of a clipboard transfer of format 15: a u32 count, then
// one record per copied item (its own, and every file and folder below a
// copied folder, parents first). A record is 62 bytes, an optional 16-byte
// class identifier and the item's full path on the sending side; the name to
// show on the receiving side starts at the record's name offset in the path.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel::clipboard {

inline constexpr size_t kFileRecordFixedSize = 62;
inline constexpr uint32_t kFileFlagsValid = 0x7C;
inline constexpr uint32_t kFileFlagsWithClass = 0x7D;
inline constexpr uint32_t kAttributeFolder = 0x10;

struct FileRecord {
  uint32_t flags = kFileFlagsValid;
  uint32_t attributes = 0;
  uint64_t created = 0;  // Windows file times
  uint64_t accessed = 0;
  uint64_t written = 0;
  uint64_t size = 0;
  uint16_t nameOffset = 0;
  std::optional<std::array<uint8_t, 16>> classId;
  std::string path;  // without its NUL

  bool folder() const { return (attributes & kAttributeFolder) != 0; }
  std::string_view name() const { return std::string_view(path).substr(nameOffset); }
};

std::vector<uint8_t> encodeFileList(std::span<const FileRecord> records);

// Decodes a whole file list. Refused (nullopt): a count past the bytes, a
// record or path past the bytes, a class identifier length other than 0 or
// 16, a path without its final NUL or with a NUL inside, a name offset that
// leaves no name, more than `maxRecords` records.
std::optional<std::vector<FileRecord>> decodeFileList(std::span<const uint8_t> bytes,
                                                      size_t maxRecords = 100000);

// The parts of a name from a remote list, separated by '\', when every part
// is safe to create below a folder of ours: not empty, not "." or "..", no
// '/', ':' or NUL, and the name not absolute. Nullopt otherwise.
std::optional<std::vector<std::string>> safeNameParts(std::string_view name);

}  // namespace zel::clipboard
