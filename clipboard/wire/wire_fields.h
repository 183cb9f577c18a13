// Little-endian fields of the clipboard's wire formats at any offset: the
// project's 16- and 32-bit ones, and 64-bit ones (transfer tags, file times).
#pragma once

#include <cstdint>

#include "shared/byte_order.h"

namespace zel::clipboard {

using shared::loadU16;
using shared::loadU32;
using shared::storeU16;
using shared::storeU32;

inline uint64_t loadU64(const uint8_t* p) {
  return uint64_t(shared::loadU32(p)) | (uint64_t(shared::loadU32(p + 4)) << 32);
}

inline void storeU64(uint8_t* p, uint64_t v) {
  shared::storeU32(p, uint32_t(v));
  shared::storeU32(p + 4, uint32_t(v >> 32));
}

}  // namespace zel::clipboard
