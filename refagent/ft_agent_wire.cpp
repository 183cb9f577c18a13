#include "refagent/ft_agent_wire.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace zel::refagent::ft {

int32_t win32Of(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EXDEV:  // a path that would leave the served folder
    case EISDIR:
    case EROFS:
      return kAccessDenied;
    case EEXIST:
      return kAlreadyExists;
    case ENOTEMPTY:
      return kDirNotEmpty;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case ENAMETOOLONG:
      return 206;
    default:
      return 31;
  }
}

uint16_t load16(View m, size_t at) {
  return static_cast<uint16_t>(m[at] | (m[at + 1] << 8));
}
uint32_t load32(View m, size_t at) {
  return uint32_t{m[at]} | (uint32_t{m[at + 1]} << 8) | (uint32_t{m[at + 2]} << 16) |
         (uint32_t{m[at + 3]} << 24);
}
uint64_t load64(View m, size_t at) {
  return uint64_t{load32(m, at)} | (uint64_t{load32(m, at + 4)} << 32);
}
void store16(Bytes& m, size_t at, uint16_t v) {
  m.at(at) = static_cast<uint8_t>(v);
  m.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void store32(Bytes& m, size_t at, uint32_t v) {
  store16(m, at, static_cast<uint16_t>(v));
  store16(m, at + 2, static_cast<uint16_t>(v >> 16));
}
void store64(Bytes& m, size_t at, uint64_t v) {
  store32(m, at, static_cast<uint32_t>(v));
  store32(m, at + 4, static_cast<uint32_t>(v >> 32));
}

std::optional<Header> readHeader(View m) {
  if (m.size() < kHeader || load16(m, 1) != m.size()) return std::nullopt;
  return Header{m[0], load32(m, 3), static_cast<int32_t>(load32(m, 7)), load32(m, 11)};
}

namespace {

// A text of count bytes at offset whose last byte is its only NUL.
std::optional<std::string> countedText(View m, size_t offset, size_t count) {
  if (count == 0 || offset + count > m.size()) return std::nullopt;
  View text = m.subspan(offset, count);
  if (text.back() != 0 || std::find(text.begin(), text.end() - 1, 0) != text.end() - 1) {
    return std::nullopt;
  }
  return std::string(text.begin(), text.end() - 1);
}

}  // namespace

std::optional<std::string> pathAt17(View m) {
  if (m.size() < 17) return std::nullopt;
  return countedText(m, 17, load16(m, 15));
}

std::optional<std::pair<std::string, std::string>> twoPaths(View m) {
  if (m.size() < 17) return std::nullopt;
  const size_t count = load16(m, 15);
  if (count < 2 || 17 + count > m.size()) return std::nullopt;
  View both = m.subspan(17, count);
  auto nul = std::find(both.begin(), both.end(), 0);
  if (nul == both.end()) return std::nullopt;
  const size_t firstCount = static_cast<size_t>(nul - both.begin()) + 1;
  auto first = countedText(m, 17, firstCount);
  auto second = countedText(m, 17 + firstCount, count - firstCount);
  if (!first || !second) return std::nullopt;
  return std::make_pair(*first, *second);
}

std::optional<std::string> pathAt21(View m, uint32_t& second) {
  if (m.size() < 21) return std::nullopt;
  second = load32(m, 15);
  return countedText(m, 21, load16(m, 19));
}

std::optional<FileDescription> readFileDescription(View m) {
  if (m.size() < 58) return std::nullopt;
  const size_t n = load16(m, 55);
  // The count leaves the NUL out.
  auto path = countedText(m, 57, n + 1);
  if (!path) return std::nullopt;
  FileDescription d;
  d.flags = load32(m, 7);
  d.consoleTag = load32(m, 15);
  d.attributes = load32(m, 19);
  d.size = load64(m, 23);
  d.creationTime = load64(m, 31);
  d.lastAccessTime = load64(m, 39);
  d.lastWriteTime = load64(m, 47);
  d.path = std::move(*path);
  return d;
}

Bytes message(uint8_t op, size_t length, uint32_t session, int32_t status, uint32_t ref) {
  Bytes m(length, 0);
  m.at(0) = op;
  store16(m, 1, static_cast<uint16_t>(length));
  if (length >= 7) store32(m, 3, session);
  if (length >= 11) store32(m, 7, static_cast<uint32_t>(status));
  if (length >= 15) store32(m, 11, ref);
  return m;
}

namespace {

// kFold.t[k][v] = v * x^(16 + 8k) mod x^16 + 0x1021: the top byte of the
// register and each byte that lands at or above x^16 when sixteen bytes are
// shifted in at once.
struct FoldTables {
  uint16_t t[16][256];
  FoldTables() : t{} {
    for (uint32_t v = 0; v < 256; ++v) {
      uint32_t r = v << 8;  // v * x^8; eight more steps make x^16
      for (size_t k = 0; k < 16; ++k) {
        for (int bit = 0; bit < 8; ++bit)
          r = (r & 0x8000) ? ((r << 1) ^ 0x1021) & 0xFFFF : (r << 1) & 0xFFFF;
        t[k][v] = static_cast<uint16_t>(r);
      }
    }
  }
};
const FoldTables kFold;

}  // namespace

uint16_t crc16(View payload) {
  const auto& t = kFold.t;
  uint32_t r = 1;
  const uint8_t* b = payload.data();
  size_t n = payload.size();
  // reg * x^128 + b0 * x^120 + ... + b15, folded; the bytes' share is worked
  // out apart from the register's so the two proceed side by side.
  for (; n >= 16; n -= 16, b += 16) {
    uint32_t share = (uint32_t{b[14]} << 8) | b[15];
    for (size_t k = 0; k < 14; ++k)
      share ^= t[13 - k][b[k]];
    r = (t[15][r >> 8] ^ t[14][r & 0xFF]) ^ share;
  }
  for (; n > 0; --n, ++b)
    r = (((r << 8) | *b) & 0xFFFF) ^ t[0][r >> 8];
  return static_cast<uint16_t>(r);
}

}  // namespace zel::refagent::ft
