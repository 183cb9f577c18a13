/*
 * Builds and parses the clipboard messages exchanged with the agent. Each encoder gets a
 * zero-filled buffer from start, with subtype and length already set, and stores its fields at
 * fixed offsets. decodeClipMessage checks the subtype, then checks the length field against both
 * the bytes given and fixedSize, before it reads any field. That way every fixed-offset read lies
 * inside the message.
 */
#include "clipboard/wire/clip_message.h"

#include <algorithm>
#include <cstring>

#include "clipboard/wire/wire_fields.h"

namespace zel::clipboard {
namespace {

// Byte 0 stays zero for the carrier, and the buffer is never shorter than the header. The length
// is stored low byte first, so 22 becomes 16 00 00 00 at bytes 2 to 5.
std::vector<uint8_t> start(Subtype subtype, size_t length) {
  std::vector<uint8_t> m(std::max(length, kMessageHeaderSize), 0);
  m[1] = uint8_t(subtype);
  for (size_t i = 0; i < 4; ++i)
    m[2 + i] = uint8_t(length >> (8 * i));
  return m;
}

// The smallest length field each subtype may carry. The file request's extra byte leaves room for
// at least the path's NUL, so the decoder's search for it never covers zero bytes.
size_t fixedSize(Subtype subtype) {
  switch (subtype) {
    case Subtype::kFormats:
      return kFormatsFixedSize;
    case Subtype::kRenderRequest:
      return kRenderRequestSize;
    case Subtype::kDataHeader:
      return kDataHeaderSize;
    case Subtype::kFileRequest:
      return kFileRequestFixedSize + 1;
    case Subtype::kDataChunk:
      return kChunkFixedSize;
  }
  return 0;
}

}  // namespace

std::optional<ClipMessage> decodeClipMessage(std::span<const uint8_t> bytes) {
  if (bytes.size() < kMessageHeaderSize) return std::nullopt;
  const uint8_t* p = bytes.data();
  // Subtypes are checked as raw bytes before the cast, so no out-of-range enum value is ever made.
  if (p[1] < uint8_t(Subtype::kFormats) || p[1] > uint8_t(Subtype::kDataChunk)) {
    return std::nullopt;
  }
  ClipMessage m;
  m.subtype = Subtype(p[1]);
  m.length = loadU32(p + 2);
  if (m.length > bytes.size() || m.length < fixedSize(m.subtype)) return std::nullopt;
  switch (m.subtype) {
    case Subtype::kFormats: {
      const uint32_t n = loadU32(p + 6);
      // Bounding the count by the room after the fixed part keeps every entry inside the message:
      // a length of 22 leaves (22 - 10) / 6 = 2 entries.
      if (n > (m.length - kFormatsFixedSize) / kFormatEntrySize) return std::nullopt;
      m.formats.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        // Only the first two bytes of each six-byte entry are read.
        m.formats.push_back(loadU16(p + kFormatsFixedSize + i * kFormatEntrySize));
      }
      break;
    }
    case Subtype::kRenderRequest:
      m.format = loadU32(p + 6);
      m.tag = loadU64(p + 10);
      break;
    case Subtype::kDataHeader:
      m.format = loadU32(p + 6);
      m.size = loadU32(p + 10);
      m.tag = loadU64(p + 14);
      break;
    case Subtype::kFileRequest: {
      // Bytes 6 to 9 of a file request are not read, and the path starts right after the fixed
      // part.
      m.tag = loadU64(p + 10);
      const auto* text = reinterpret_cast<const char*>(p + kFileRequestFixedSize);
      const size_t room = m.length - kFileRequestFixedSize;
      const void* end = std::memchr(text, 0, room);
      if (end == nullptr) return std::nullopt;
      const size_t n = size_t(static_cast<const char*>(end) - text);
      if (n > kMaxRequestPath) return std::nullopt;
      m.path.assign(text, n);
      break;
    }
    case Subtype::kDataChunk:
      m.more = loadU32(p + 6);
      m.tag = loadU64(p + 10);
      if (m.length - kChunkFixedSize > kChunkLimit) return std::nullopt;
      // The span points into `bytes`, which must outlive the message. A length of exactly 18 gives
      // empty data.
      m.data = bytes.subspan(kChunkFixedSize, m.length - kChunkFixedSize);
      break;
  }
  return m;
}

std::vector<uint8_t> encodeFormats(std::span<const uint16_t> formats) {
  auto m = start(Subtype::kFormats, kFormatsFixedSize + kFormatEntrySize * formats.size());
  storeU32(m.data() + 6, uint32_t(formats.size()));
  for (size_t i = 0; i < formats.size(); ++i) {
    storeU16(m.data() + kFormatsFixedSize + i * kFormatEntrySize, formats[i]);
  }
  return m;
}

std::vector<uint8_t> encodeRenderRequest(uint32_t format, uint64_t tag) {
  auto m = start(Subtype::kRenderRequest, kRenderRequestSize);
  storeU32(m.data() + 6, format);
  storeU64(m.data() + 10, tag);
  return m;
}

std::vector<uint8_t> encodeDataHeader(uint32_t format, uint32_t size, uint64_t tag) {
  auto m = start(Subtype::kDataHeader, kDataHeaderSize);
  storeU32(m.data() + 6, format);
  storeU32(m.data() + 10, size);
  storeU64(m.data() + 14, tag);
  return m;
}

std::vector<uint8_t> encodeFileRequest(uint64_t tag, std::string_view path) {
  // The NUL after the path comes from start's zero fill.
  path = path.substr(0, kMaxRequestPath);
  auto m = start(Subtype::kFileRequest, kFileRequestFixedSize + path.size() + 1);
  storeU64(m.data() + 10, tag);
  std::memcpy(m.data() + kFileRequestFixedSize, path.data(), path.size());
  return m;
}

std::vector<uint8_t> encodeChunk(uint64_t tag, std::span<const uint8_t> data) {
  // Input past the limit is dropped, not split: 40000 bytes send only the first 32512, flagged as
  // more, and the rest is left to the caller.
  data = data.first(std::min(data.size(), kChunkLimit));
  auto m = start(Subtype::kDataChunk, kChunkFixedSize + data.size());
  storeU32(m.data() + 6, data.size() == kChunkLimit ? kMoreChunks : 0);
  storeU64(m.data() + 10, tag);
  if (!data.empty()) std::memcpy(m.data() + kChunkFixedSize, data.data(), data.size());
  return m;
}

}  // namespace zel::clipboard
