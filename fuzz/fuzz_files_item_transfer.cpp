// The remote files window's clipboard block ("KVFileTransfer" items, which
// any local program can put on the clipboard or into a drag): decoding
// never reads outside the bytes, and whatever decodes encodes to the same
// records again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ftbrowser/window/item_id.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zel::ftbrowser::window;
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto transfer = decodeTransfer(bytes)) {
    for (const RemoteItem& item : transfer->items) {
      const auto again = decodeItem(encodeItem(item));
      if (!again || encodeItem(*again) != encodeItem(item)) std::abort();
      (void)fullPath(item);
    }
  }
  (void)decodeItem(bytes);
  return 0;
}
