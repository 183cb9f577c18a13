/*
 * Writes and reads the file-list data of a clipboard transfer, and checks remote names before they
 * are used below a local folder. The put helpers grow the output and store each field
 * little-endian at its end. decodeFileList walks the records with one running offset. Before each
 * read it checks that the fixed part, the class identifier and the path still fit in the bytes
 * left.
 */
#include "clipboard/wire/file_list.h"

#include <cstring>

#include "clipboard/wire/wire_fields.h"

namespace zel::clipboard {
namespace {

constexpr int32_t kIconSize = 32;

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  const size_t at = out.size();
  out.resize(at + 4);
  storeU32(out.data() + at, v);
}

void putU16(std::vector<uint8_t>& out, uint16_t v) {
  const size_t at = out.size();
  out.resize(at + 2);
  storeU16(out.data() + at, v);
}

void putU64(std::vector<uint8_t>& out, uint64_t v) {
  const size_t at = out.size();
  out.resize(at + 8);
  storeU64(out.data() + at, v);
}

}  // namespace

std::vector<uint8_t> encodeFileList(std::span<const FileRecord> records) {
  std::vector<uint8_t> out;
  putU32(out, uint32_t(records.size()));
  for (const FileRecord& r : records) {
    // The flags written depend only on whether a class identifier is present; r.flags is not used
    // here.
    putU32(out, r.classId ? kFileFlagsWithClass : kFileFlagsValid);
    // The fixed part runs: flags, two kIconSize fields and two zero fields (bytes 4 to 19, skipped
    // by the decoder), attributes at 20, file times at 24, 32 and 40, size high half at 48 and low
    // half at 52, then name offset, class length and path length at 56, 58 and 60.
    putU32(out, uint32_t(kIconSize));
    putU32(out, uint32_t(kIconSize));
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, r.attributes);
    putU64(out, r.created);
    putU64(out, r.accessed);
    putU64(out, r.written);
    putU32(out, uint32_t(r.size >> 32));
    putU32(out, uint32_t(r.size));
    putU16(out, r.nameOffset);
    putU16(out, r.classId ? 16 : 0);
    putU16(out, uint16_t(r.path.size() + 1));
    if (r.classId) out.insert(out.end(), r.classId->begin(), r.classId->end());
    out.insert(out.end(), r.path.begin(), r.path.end());
    out.push_back(0);
  }
  return out;
}

std::optional<std::vector<FileRecord>> decodeFileList(std::span<const uint8_t> bytes,
                                                      size_t maxRecords) {
  if (bytes.size() < 4) return std::nullopt;
  const uint32_t count = loadU32(bytes.data());
  // Every record takes at least its fixed part and a NUL.
  if (count > maxRecords || count > (bytes.size() - 4) / (kFileRecordFixedSize + 1)) {
    return std::nullopt;
  }
  std::vector<FileRecord> records;
  records.reserve(count);
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    if (bytes.size() - at < kFileRecordFixedSize) return std::nullopt;
    const uint8_t* p = bytes.data() + at;
    FileRecord r;
    r.flags = loadU32(p);
    r.attributes = loadU32(p + 20);
    r.created = loadU64(p + 24);
    r.accessed = loadU64(p + 32);
    r.written = loadU64(p + 40);
    r.size = (uint64_t(loadU32(p + 48)) << 32) | loadU32(p + 52);
    r.nameOffset = loadU16(p + 56);
    const uint16_t classLength = loadU16(p + 58);
    const uint16_t pathLength = loadU16(p + 60);
    if (classLength != 0 && classLength != 16) return std::nullopt;
    at += kFileRecordFixedSize;
    // A path length of zero is refused because the field counts the NUL.
    if (bytes.size() - at < size_t(classLength) + pathLength || pathLength == 0) {
      return std::nullopt;
    }
    if (classLength == 16) {
      std::array<uint8_t, 16> id{};
      std::memcpy(id.data(), bytes.data() + at, id.size());
      r.classId = id;
      at += classLength;
    }
    const auto* text = reinterpret_cast<const char*>(bytes.data() + at);
    if (text[pathLength - 1] != '\0' || std::memchr(text, 0, pathLength - 1) != nullptr) {
      return std::nullopt;
    }
    r.path.assign(text, pathLength - 1u);
    at += pathLength;
    // Keeping the offset inside the path makes name() non-empty.
    if (r.nameOffset >= r.path.size()) return std::nullopt;
    records.push_back(std::move(r));
  }
  return records;
}

std::optional<std::vector<std::string>> safeNameParts(std::string_view name) {
  std::vector<std::string> parts;
  if (name.empty()) return std::nullopt;
  size_t start = 0;
  while (true) {
    // A leading, trailing or doubled backslash yields an empty part and a refusal. So a name
    // beginning with a backslash is refused, a\b gives a and b, and a drive such as C: fails on
    // the colon.
    const size_t end = name.find('\\', start);
    const std::string_view part =
        name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == ".." ||
        part.find_first_of(std::string_view("/:\0", 3)) != std::string_view::npos) {
      return std::nullopt;
    }
    parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace zel::clipboard
