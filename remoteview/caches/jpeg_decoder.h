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
// Most scans a picture may have. A progressive picture is decoded once per
// scan, so a picture of thousands of scans of a few bytes each would hold
// the session for minutes; baseline pictures have one scan, progressive ones
// from real encoders about a dozen.
inline constexpr int kMaxJpegScans = 64;

// Decodes `data`; false for data that is not a decodable JPEG picture, one
// above `maxPixels` or one of more than kMaxJpegScans scans.
bool decodeJpeg(std::span<const uint8_t> data, uint64_t maxPixels, JpegPicture* out);

}  // namespace zel::remoteview
