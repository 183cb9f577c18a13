#include "ftengine/pack/block_crc.h"

#include <array>

namespace zel::ftengine {
namespace {

// The register holds the remainder of the bytes so far divided by the
// polynomial; a byte shifted in at the bottom makes reg * x^8 + byte, whose
// top byte h is folded back in as h * x^16 mod P (the table). Eight bytes at
// once: reg * x^64 + b0 * x^56 + ... + b7, where every term at x^16 and above
// is folded by a table of its own (v * x^k mod P for k = 72, 64, 56, ..., 16)
// and b6, b7 stay as they are.
constexpr std::uint16_t fold(unsigned value, int shift) {
  // value * x^shift mod P, value of at most 8 bits, shift >= 16.
  unsigned reg = value;
  for (int bit = 0; bit < shift; ++bit)
    reg = (reg & 0x8000) ? ((reg << 1) ^ 0x1021) & 0xFFFF : (reg << 1) & 0xFFFF;
  return static_cast<std::uint16_t>(reg);
}

using Table = std::array<std::uint16_t, 256>;

constexpr std::array<Table, 9> makeTables() {
  std::array<Table, 9> tables{};
  for (int t = 0; t < 9; ++t) {
    for (unsigned v = 0; v < 256; ++v)
      tables[t][v] = fold(v, 16 + 8 * t);  // tables[t]: v * x^(16 + 8t)
  }
  return tables;
}

constexpr std::array<Table, 9> kTables = makeTables();
constexpr const Table& kTable = kTables[0];
static_assert(kTable[1] == 0x1021 && kTable[2] == 0x2042 && kTable[255] == 0x1EF0);

}  // namespace

std::uint16_t blockCrc16(std::span<const std::uint8_t> payload) {
  std::uint32_t reg = 1;
  const std::uint8_t* p = payload.data();
  std::size_t n = payload.size();
  for (; n >= 8; n -= 8, p += 8) {
    reg = kTables[7][reg >> 8] ^ kTables[6][reg & 0xFF] ^ kTables[5][p[0]] ^ kTables[4][p[1]] ^
          kTables[3][p[2]] ^ kTables[2][p[3]] ^ kTables[1][p[4]] ^ kTables[0][p[5]] ^
          (std::uint32_t{p[6]} << 8) ^ p[7];
  }
  for (; n > 0; --n, ++p) {
    const std::uint32_t high = reg >> 8;
    reg = (((reg << 8) | *p) & 0xFFFF) ^ kTable[high];
  }
  return static_cast<std::uint16_t>(reg);
}

}  // namespace zel::ftengine
