// The clipboard messages exchanged with the agent. The same layout travels
// in both directions: byte 0 is the carrier's code (left 0 when built here),
// byte 1 the subtype, a u32 at 2 the total length, then the subtype's fields.
// Everything is little-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zel::clipboard {

enum class Subtype : uint8_t {
  kFormats = 1,
  kRenderRequest = 2,
  kDataHeader = 3,
  kFileRequest = 4,
  kDataChunk = 5,
};

// Clipboard formats as the agent numbers them.
inline constexpr uint32_t kFormatText = 1;
inline constexpr uint32_t kFormatDib = 8;
inline constexpr uint32_t kFormatFileList = 15;
// Data-header formats of a file request's answer.
inline constexpr uint32_t kFormatFileContents = 0xFFFFFFFF;
inline constexpr uint32_t kFormatUnreadableFile = 0xFFFF;

inline constexpr size_t kMessageHeaderSize = 6;
inline constexpr size_t kFormatsFixedSize = 10;
inline constexpr size_t kFormatEntrySize = 6;
inline constexpr size_t kRenderRequestSize = 18;
inline constexpr size_t kDataHeaderSize = 22;
inline constexpr size_t kFileRequestFixedSize = 18;
inline constexpr size_t kChunkFixedSize = 18;
// Most data bytes in one chunk; a chunk this full says more may follow.
inline constexpr size_t kChunkLimit = 32512;
inline constexpr uint32_t kMoreChunks = 0xFFFFFFFF;
// Longest file path a file request carries, without its NUL.
inline constexpr size_t kMaxRequestPath = 255;

// One decoded message. `data` points into the bytes it was decoded from.
struct ClipMessage {
  Subtype subtype = Subtype::kFormats;
  uint32_t length = 0;            // the length field
  std::vector<uint16_t> formats;  // kFormats
  uint32_t format = 0;            // kRenderRequest, kDataHeader
  uint32_t size = 0;              // kDataHeader
  uint64_t tag = 0;               // every subtype but kFormats
  uint32_t more = 0;              // kDataChunk
  std::string path;               // kFileRequest
  std::span<const uint8_t> data;  // kDataChunk
};

// Decodes one message. Refused (nullopt): fewer bytes than the header, a
// length field under the subtype's fixed size or past the bytes at hand, an
// unknown subtype, a format count past the length, a file request whose path
// has no NUL within the message or is longer than kMaxRequestPath, a chunk
// with more than kChunkLimit data bytes.
std::optional<ClipMessage> decodeClipMessage(std::span<const uint8_t> bytes);

std::vector<uint8_t> encodeFormats(std::span<const uint16_t> formats);
std::vector<uint8_t> encodeRenderRequest(uint32_t format, uint64_t tag);
std::vector<uint8_t> encodeDataHeader(uint32_t format, uint32_t size, uint64_t tag);
// `path` must not be longer than kMaxRequestPath (it is cut there).
std::vector<uint8_t> encodeFileRequest(uint64_t tag, std::string_view path);
// At most kChunkLimit bytes; the more flag is all ones exactly when the chunk
// is full.
std::vector<uint8_t> encodeChunk(uint64_t tag, std::span<const uint8_t> data);

}  // namespace zel::clipboard
