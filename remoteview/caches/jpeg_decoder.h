// Decoding of baseline JPEG pictures from memory to rows of blue-green-red
// pixels, with libjpeg-turbo.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zel::remoteview {

struct JpegPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgr;  // width * height * 3, rows top-down, no padding
};

// Largest picture decoded; a few bytes of header can declare far more.
inline constexpr uint64_t kMaxJpegPixels = uint64_t(1) << 24;

// Decodes `data`; false for data that is not a decodable JPEG picture or one
// above `maxPixels`.
bool decodeJpeg(std::span<const uint8_t> data, uint64_t maxPixels, JpegPicture* out);

}  // namespace zel::remoteview
