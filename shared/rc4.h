// RC4 as published: key scheduling over the whole key, then the standard
// output generator. One state is one direction's cipher; the view link keys
// two of them from the same key, one for each direction, and keeps them in
// the session area.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zel::shared {

// The key field of the session area: the key text followed by zero bytes,
// all of it used.
inline constexpr size_t kRc4SessionKeySize = 256;

// The state as the session area stores it: the permutation, then the two
// indices.
struct Rc4State {
  uint8_t permutation[256];
  uint8_t i;
  uint8_t j;
};
static_assert(sizeof(Rc4State) == 258);

// Keys `state` from `key`; an empty key leaves the identity permutation.
void keyRc4(Rc4State& state, std::span<const uint8_t> key);

// Encrypts or decrypts `bytes` in place, advancing `state`.
void applyRc4(Rc4State& state, std::span<uint8_t> bytes);

class Rc4 {
 public:
  explicit Rc4(std::span<const uint8_t> key) { keyRc4(state_, key); }
  void apply(std::span<uint8_t> bytes) { applyRc4(state_, bytes); }

 private:
  Rc4State state_{};
};

}  // namespace zel::shared
