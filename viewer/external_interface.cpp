#include "viewer/external_interface.h"

#include <algorithm>
#include <cstring>

namespace zel::viewer {

namespace {

uint32_t readWord(const AddressQueryBlock& block, size_t offset) {
  return static_cast<uint32_t>(block[offset]) | static_cast<uint32_t>(block[offset + 1]) << 8 |
         static_cast<uint32_t>(block[offset + 2]) << 16 |
         static_cast<uint32_t>(block[offset + 3]) << 24;
}

void writeWord(AddressQueryBlock& block, size_t offset, uint32_t value) {
  for (size_t i = 0; i < 4; ++i)
    block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void answerAddressQuery(AddressQueryBlock& block, std::string_view address, uint32_t frameWindow) {
  if (readWord(block, 0) != 1) return;
  // Bytes 12 to 92: the text and its terminating zero.
  std::fill(block.begin() + kAddressQueryTextOffset,
            block.begin() + kAddressQueryTextOffset + kAddressQueryTextLimit + 1, 0);
  const size_t length = std::min(address.size(), kAddressQueryTextLimit);
  std::memcpy(block.data() + kAddressQueryTextOffset, address.data(), length);
  writeWord(block, kAddressQueryFrameOffset, frameWindow);
  writeWord(block, 4, 1);
}

}  // namespace zel::viewer
