#include "refagent/clip/clip_agent_wire.h"

#include <cstring>

namespace zel::refagent::clip {
namespace {

void put8(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
}
void put16(Bytes& b, uint32_t v) {
  put8(b, v);
  put8(b, v >> 8);
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v);
  put16(b, v >> 16);
}
void put64(Bytes& b, uint64_t v) {
  put32(b, uint32_t(v));
  put32(b, uint32_t(v >> 32));
}
uint32_t get16(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t get32(const uint8_t* p) {
  return get16(p) | get16(p + 2) << 16;
}
uint64_t get64(const uint8_t* p) {
  return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32;
}

// The order's code and subtype, with room for the length.
Bytes begin(uint8_t subtype) {
  Bytes b{kOrderClipboardData, subtype, 0, 0, 0, 0};
  return b;
}
Bytes& finish(Bytes& b) {
  const auto n = uint32_t(b.size());
  std::memcpy(b.data() + 2, &n, 4);  // the agent runs little-endian
  return b;
}

}  // namespace

Bytes formatsMessage(const std::vector<uint16_t>& formats) {
  Bytes b = begin(1);
  put32(b, uint32_t(formats.size()));
  for (uint16_t f : formats) {
    put16(b, f);
    put32(b, 0);
  }
  return finish(b);
}

Bytes renderRequestMessage(uint32_t format, uint64_t tag) {
  Bytes b = begin(2);
  put32(b, format);
  put64(b, tag);
  return finish(b);
}

Bytes dataHeaderMessage(uint32_t format, uint32_t size, uint64_t tag) {
  Bytes b = begin(3);
  put32(b, format);
  put32(b, size);
  put64(b, tag);
  return finish(b);
}

Bytes fileRequestMessage(uint64_t tag, const std::string& path) {
  Bytes b = begin(4);
  put32(b, 0);
  put64(b, tag);
  b.insert(b.end(), path.begin(), path.end());
  put8(b, 0);
  return finish(b);
}

Bytes chunkMessage(uint64_t tag, std::span<const uint8_t> data) {
  Bytes b;
  appendChunkMessage(b, tag, data);
  return b;
}

void appendChunkMessage(Bytes& out, uint64_t tag, std::span<const uint8_t> data) {
  out.push_back(kOrderClipboardData);
  out.push_back(5);
  put32(out, uint32_t(18 + data.size()));
  put32(out, data.size() == kAgentChunk ? 0xFFFFFFFFu : 0u);
  put64(out, tag);
  out.insert(out.end(), data.begin(), data.end());
}

std::optional<ConsoleClip> readConsoleClip(std::span<const uint8_t> r) {
  if (r.size() < 6) return std::nullopt;
  const uint32_t length = get32(r.data() + 2);
  if (length > r.size() || length < 6) return std::nullopt;
  const uint8_t* p = r.data();
  ConsoleClip c;
  c.subtype = p[1];
  switch (c.subtype) {
    case 1: {
      if (length < 10) return std::nullopt;
      const uint32_t n = get32(p + 6);
      if (n > (length - 10) / 6) return std::nullopt;
      for (uint32_t i = 0; i < n; ++i)
        c.formats.push_back(uint16_t(get16(p + 10 + 6 * i)));
      return c;
    }
    case 2:
      if (length < 18) return std::nullopt;
      c.format = get32(p + 6);
      c.tag = get64(p + 10);
      return c;
    case 3:
      if (length < 22) return std::nullopt;
      c.format = get32(p + 6);
      c.size = get32(p + 10);
      c.tag = get64(p + 14);
      return c;
    case 4: {
      if (length < 19) return std::nullopt;
      c.tag = get64(p + 10);
      const char* text = reinterpret_cast<const char*>(p + 18);
      c.path.assign(text, strnlen(text, length - 18));
      return c;
    }
    case 5:
      if (length < 18) return std::nullopt;
      c.tag = get64(p + 10);
      c.data.assign(p + 18, p + length);
      return c;
    default:
      return std::nullopt;
  }
}

Bytes fileListData(const std::vector<AgentFileItem>& items) {
  Bytes b;
  put32(b, uint32_t(items.size()));
  for (const AgentFileItem& item : items) {
    put32(b, 0x7C);
    put32(b, 32);
    put32(b, 32);
    put32(b, 0);
    put32(b, 0);
    put32(b, item.folder ? 0x10 : 0x20);
    put64(b, 0x01D9000000000000ULL);  // creation, access, write: some day in 2023
    put64(b, 0x01D9000000000000ULL);
    put64(b, 0x01D9000000000000ULL);
    put32(b, uint32_t(item.size >> 32));
    put32(b, uint32_t(item.size));
    put16(b, item.nameOffset);
    put16(b, 0);
    put16(b, uint32_t(item.path.size() + 1));
    b.insert(b.end(), item.path.begin(), item.path.end());
    put8(b, 0);
  }
  return b;
}

std::optional<std::vector<AgentFileItem>> readFileListData(std::span<const uint8_t> data) {
  if (data.size() < 4) return std::nullopt;
  const uint32_t count = get32(data.data());
  size_t at = 4;
  std::vector<AgentFileItem> items;
  for (uint32_t i = 0; i < count; ++i) {
    if (data.size() - at < 62) return std::nullopt;
    const uint8_t* p = data.data() + at;
    AgentFileItem item;
    item.folder = (get32(p + 20) & 0x10) != 0;
    item.size = uint64_t(get32(p + 48)) << 32 | get32(p + 52);
    item.nameOffset = uint16_t(get16(p + 56));
    const uint32_t classLength = get16(p + 58);
    const uint32_t pathLength = get16(p + 60);
    at += 62;
    if (data.size() - at < classLength + pathLength || pathLength == 0) return std::nullopt;
    at += classLength;
    const char* text = reinterpret_cast<const char*>(data.data() + at);
    item.path.assign(text, strnlen(text, pathLength));
    at += pathLength;
    if (item.nameOffset >= item.path.size()) return std::nullopt;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace zel::refagent::clip
