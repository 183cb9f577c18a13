// The 16-bit cells of NEC agents (architecture bits 8..14 equal to 2): their
// attribute values as the 16-colour attributes of the screen, and their
// character values (bytes, or two-byte JIS X 0208 codes shown over two cells
// as Shift_JIS bytes) as the screen's character bytes.
#pragma once

#include <cstdint>
#include <optional>

namespace zel::remoteview::textmode {

uint8_t necAttribute(uint16_t value);

// Converts the character values of one screen update in order: a two-byte
// code gives its lead byte and keeps the trail byte for the next value.
class NecCharacters {
 public:
  uint8_t next(uint16_t value);
  void reset() { pending_.reset(); }

 private:
  std::optional<uint8_t> pending_;
};

// Whether `agentArchitecture` names an NEC machine.
inline bool isNecArchitecture(uint16_t architecture) {
  return ((architecture >> 8) & 0x7F) == 2;
}

}  // namespace zel::remoteview::textmode
