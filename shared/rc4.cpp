#include "shared/rc4.h"

#include <utility>

namespace zel::shared {

void keyRc4(Rc4State& state, std::span<const uint8_t> key) {
  uint8_t* s = state.permutation;
  for (size_t n = 0; n < 256; ++n)
    s[n] = static_cast<uint8_t>(n);
  state.i = 0;
  state.j = 0;
  if (key.empty()) return;
  uint8_t j = 0;
  for (size_t n = 0; n < 256; ++n) {
    j = static_cast<uint8_t>(j + s[n] + key[n % key.size()]);
    std::swap(s[n], s[j]);
  }
}

void applyRc4(Rc4State& state, std::span<uint8_t> bytes) {
  uint8_t* s = state.permutation;
  uint8_t i = state.i;
  uint8_t j = state.j;
  for (uint8_t& b : bytes) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    b ^= s[static_cast<uint8_t>(s[i] + s[j])];
  }
  state.i = i;
  state.j = j;
}

}  // namespace zel::shared
