// Pictures as the agent keeps them (format 8): a device-independent bitmap,
// its info header first (no file header). Decoded and encoded by Qt's BMP
// codec, with the file header added or taken away here.
#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zel::clipboard {

inline constexpr size_t kBmpFileHeaderSize = 14;

// A null image when the bitmap is malformed.
QImage imageFromDib(std::span<const uint8_t> dib);
// The bitmap as a BMP file, the file header put in front of the bytes as
// they are, when its pixels are stored plainly (an info header, one plane,
// no compression or bit-field masks, 1 to 32 bits, every row there): a
// paste in BMP then needs no decoding. Nullopt for any other bitmap, which
// is decoded and encoded again instead.
std::optional<QByteArray> plainBmpFile(std::span<const uint8_t> dib);
// The same without a copy: `framed` holds kBmpFileHeaderSize bytes of room,
// then the bitmap; when the bitmap is plain its file header is written into
// the room and `framed` is the BMP file (true); otherwise it is left alone.
bool framePlainBmp(std::span<uint8_t> framed);
// Empty when the image cannot be encoded.
std::vector<uint8_t> dibFromImage(const QImage& image);

}  // namespace zel::clipboard
