// Pictures as the agent keeps them (format 8): a device-independent bitmap,
// its info header first (no file header). Decoded and encoded by Qt's BMP
// codec, with the file header added or taken away here.
#pragma once

#include <QImage>
#include <cstdint>
#include <span>
#include <vector>

namespace zel::clipboard {

// A null image when the bitmap is malformed.
QImage imageFromDib(std::span<const uint8_t> dib);
// Empty when the image cannot be encoded.
std::vector<uint8_t> dibFromImage(const QImage& image);

}  // namespace zel::clipboard
