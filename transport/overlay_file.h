// The agent code overlay files: a version text, a marker, a count of code
// blocks and a table of file offsets that cut the file into blocks. Every
// field is checked against the file before it is used; a file that is short,
// truncated or lies about its offsets yields nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace zel::transport {

inline constexpr char kOverlayFile[] = "kodex.ovl";
inline constexpr char kSecondOverlayFile[] = "kodex98.ovl";
inline constexpr char kOverlayVersion[] = "v3.0";
inline constexpr size_t kOverlayVersionOffset = 17;
inline constexpr size_t kOverlayMarkerSearch = 200;
inline constexpr uint8_t kOverlayMarker = 0x1A;
// Only blocks 1..14 are ever asked for, so offsets O0..O14 are kept.
inline constexpr uint32_t kOverlayBlocksKept = 14;

// Block `type` (1..14) of the overlay at `path`, at most `sizeLimit` bytes,
// starting with an x86 jump (0xEB or 0xE9); nothing on any fault.
std::optional<std::vector<uint8_t>> readOverlayBlock(const std::filesystem::path& path,
                                                     uint32_t type, uint32_t sizeLimit);

}  // namespace zel::transport
