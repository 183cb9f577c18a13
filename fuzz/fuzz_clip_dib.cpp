// Reads arbitrary bytes as a picture from the agent's clipboard (a
// device-independent bitmap without file header): a picture that decodes
// has a sane size and encodes back to a bitmap that decodes to the same size;
// a bitmap handed on as a BMP file as it is keeps every byte behind the
// file header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "clipboard/host/dib_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zel::clipboard;
  if (const auto file = plainBmpFile(std::span(data, size))) {
    if (size_t(file->size()) != size + 14 || file->front() != 'B' ||
        (size > 0 && std::memcmp(file->constData() + 14, data, size) != 0)) {
      std::abort();
    }
  }
  const QImage image = imageFromDib(std::span(data, size));
  if (image.isNull() || image.width() > 4096 || image.height() > 4096) return 0;
  const QImage again = imageFromDib(dibFromImage(image));
  if (again.size() != image.size()) std::abort();
  return 0;
}
