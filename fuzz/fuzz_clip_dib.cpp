// Reads arbitrary bytes as a picture from the agent's clipboard (a
// device-independent bitmap without file header): a picture that decodes
// has a sane size and encodes back to a bitmap that decodes to the same size;
// a bitmap handed on as a BMP file as it is keeps every byte behind the
// file header, whether it is copied behind one or has one put in front in
// place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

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
  // The same bitmap fetched behind room for the file header: framed in
  // place exactly when it is handed on as it is, to the same bytes.
  std::vector<std::uint8_t> framed(kBmpFileHeaderSize, 0);
  framed.insert(framed.end(), data, data + size);
  const auto plain = plainBmpFile(std::span(data, size));
  if (framePlainBmp(framed) != plain.has_value() ||
      (plain && std::memcmp(framed.data(), plain->constData(), framed.size()) != 0)) {
    std::abort();
  }
  const QImage image = imageFromDib(std::span(data, size));
  if (image.isNull() || image.width() > 4096 || image.height() > 4096) return 0;
  const QImage again = imageFromDib(dibFromImage(image));
  if (again.size() != image.size()) std::abort();
  return 0;
}
