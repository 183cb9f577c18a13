#include "ftengine/pack/block_crc.h"

#include <array>

namespace zel::ftengine {
namespace {

// The register holds the remainder of the bytes so far divided by the
// polynomial; a byte shifted in at the bottom makes reg * x^8 + byte, whose
// top byte h is folded back in as h * x^16 mod P (the first table). Sixteen
// bytes at once: reg * x^128 + b0 * x^120 + ... + b15, where every term at
// x^16 and above is folded by a table of its own (v * x^k mod P for
// k = 16, 24, ..., 136) and b14, b15 stay as they are. The bytes' part does
// not depend on the register, so it is worked out beside the register's.
constexpr std::uint16_t fold(unsigned value, int shift) {
  // value * x^shift mod P, value of at most 8 bits, shift >= 16.
  unsigned reg = value;
  for (int bit = 0; bit < shift; ++bit)
    reg = (reg & 0x8000) ? ((reg << 1) ^ 0x1021) & 0xFFFF : (reg << 1) & 0xFFFF;
  return static_cast<std::uint16_t>(reg);
}

using Table = std::array<std::uint16_t, 256>;

constexpr std::array<Table, 16> makeTables() {
  std::array<Table, 16> tables{};
  for (int t = 0; t < 16; ++t) {
    for (unsigned v = 0; v < 256; ++v)
      tables[t][v] = fold(v, 16 + 8 * t);  // tables[t]: v * x^(16 + 8t)
  }
  return tables;
}

constexpr std::array<Table, 16> kT = makeTables();
static_assert(kT[0][1] == 0x1021 && kT[0][2] == 0x2042 && kT[0][255] == 0x1EF0);

}  // namespace

std::uint16_t blockCrc16(std::span<const std::uint8_t> payload) {
  std::uint32_t reg = 1;
  const std::uint8_t* p = payload.data();
  std::size_t n = payload.size();
  for (; n >= 16; n -= 16, p += 16) {
    const std::uint32_t bytes =
        ((kT[13][p[0]] ^ kT[12][p[1]]) ^ (kT[11][p[2]] ^ kT[10][p[3]])) ^
        ((kT[9][p[4]] ^ kT[8][p[5]]) ^ (kT[7][p[6]] ^ kT[6][p[7]])) ^
        ((kT[5][p[8]] ^ kT[4][p[9]]) ^ (kT[3][p[10]] ^ kT[2][p[11]])) ^
        ((kT[1][p[12]] ^ kT[0][p[13]]) ^ ((std::uint32_t{p[14]} << 8) | p[15]));
    reg = (kT[15][reg >> 8] ^ kT[14][reg & 0xFF]) ^ bytes;
  }
  for (; n > 0; --n, ++p) {
    const std::uint32_t high = reg >> 8;
    reg = (((reg << 8) | *p) & 0xFFFF) ^ kT[0][high];
  }
  return static_cast<std::uint16_t>(reg);
}

}  // namespace zel::ftengine
