// 64-bit little-endian fields (transfer tags, file times) at any offset.
#pragma once

#include <cstdint>

#include "shared/byte_order.h"

namespace zel::clipboard {

inline uint64_t loadU64(const uint8_t* p) {
  return uint64_t(shared::loadU32(p)) | (uint64_t(shared::loadU32(p + 4)) << 32);
}

inline void storeU64(uint8_t* p, uint64_t v) {
  shared::storeU32(p, uint32_t(v));
  shared::storeU32(p + 4, uint32_t(v >> 32));
}

}  // namespace zel::clipboard
