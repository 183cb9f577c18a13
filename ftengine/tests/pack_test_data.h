// Data for the packer tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace zel::ftengine::testing {

// The output is fixed by the seed: each byte is the low 8 bits of one mt19937 draw. Tests rely on
// this to rebuild identical data.
inline std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> out(size);
  for (auto& b : out)
    b = static_cast<std::uint8_t>(gen());
  return out;
}

}  // namespace zel::ftengine::testing
