/*
 * Turns DIBs, which are a bitmap header with an optional colour table or masks followed by the
 * pixel rows and no file header, into Qt images and BMP files, and turns images back into DIBs.
 * tableBytes sizes the table from the header and, for uncompressed pixels, checks that every row
 * is present. fileHeader builds on it to write a BMP file header whose pixel offset skips header
 * and table, and bmpFile puts that header in front of a copy so Qt's BMP reader can load it.
 * plainBmpFile and framePlainBmp accept only uncompressed bitmaps of the usual bit depths, the
 * latter writing the header into room already left in front of the DIB.
 */
#include "clipboard/host/dib_image.h"

#include <QBuffer>
#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstring>

#include "shared/byte_order.h"

namespace zel::clipboard {
namespace {

constexpr size_t kCoreHeaderSize = 12;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

// Bytes of colour table and masks between the info header and the pixels;
// nullopt when the header cannot be one.
std::optional<size_t> tableBytes(std::span<const uint8_t> dib) {
  // Four bytes are needed to read the header size.
  if (dib.size() < 4) return std::nullopt;
  const uint32_t headerSize = shared::loadU32(dib.data());
  // A 12-byte core header keeps the bit count at offset 10 and uses 3-byte colour entries, so 8
  // bits give 256 × 3 = 768 table bytes and more than 8 bits give none.
  if (headerSize == kCoreHeaderSize) {
    if (dib.size() < kCoreHeaderSize) return std::nullopt;
    const uint16_t bits = shared::loadU16(dib.data() + 10);
    return bits <= 8 ? (size_t(1) << bits) * 3 : 0;
  }
  if (headerSize < kInfoHeaderSize || headerSize > dib.size()) return std::nullopt;
  const uint16_t bits = shared::loadU16(dib.data() + 14);
  const uint32_t compression = shared::loadU32(dib.data() + 16);
  const uint32_t used = shared::loadU32(dib.data() + 32);
  size_t table = 0;
  if (bits <= 8) {
    // A used count of 0 means the full table: 4 bits give 16 entries, or 64 bytes.
    const uint64_t entries = used != 0 ? used : (uint64_t(1) << bits);
    if (entries > 256) return std::nullopt;
    table = size_t(entries) * 4;
  } else if (used <= 256) {
    table = size_t(used) * 4;
  }
  // Only a 40-byte header gets the masks added after it: three 4-byte masks for bit fields, four
  // with alpha.
  if (headerSize == kInfoHeaderSize && compression == kBitFields) table += 12;
  if (headerSize == kInfoHeaderSize && compression == kAlphaBitFields) table += 16;
  // Uncompressed rows must all be there; Qt would fill missing ones.
  if (compression == 0 || compression == kBitFields || compression == kAlphaBitFields) {
    const auto width = int64_t(int32_t(shared::loadU32(dib.data() + 4)));
    const auto height = int64_t(int32_t(shared::loadU32(dib.data() + 8)));
    if (width <= 0 || height == 0 || bits == 0) return std::nullopt;
    // Rows are padded to 4 bytes: width 3 at 24 bits is 72 bits, rounded up to 96, a stride of 12.
    const uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
    // A negative height stores the rows top-down; either way its size is the row count.
    const uint64_t rows = uint64_t(height < 0 ? -height : height);
    // More rows than bytes fails before the product is used, and the min keeps the subtraction
    // from wrapping when header and table run past the end.
    if (rows > dib.size() ||
        stride * rows > dib.size() - std::min<size_t>(dib.size(), headerSize + table)) {
      return std::nullopt;
    }
  }
  return table;
}

// The file header for the bitmap; nullopt when its header is malformed.
std::optional<std::array<uint8_t, kBmpFileHeaderSize>> fileHeader(std::span<const uint8_t> dib) {
  const auto table = tableBytes(dib);
  if (!table) return std::nullopt;
  const uint32_t headerSize = shared::loadU32(dib.data());
  // The pixels start after the file header, the info header and the table.
  const uint64_t pixels = kBmpFileHeaderSize + uint64_t(headerSize) + *table;
  const uint64_t total = kBmpFileHeaderSize + dib.size();
  // Both fields are 32-bit, and the pixel offset may not pass the file's end.
  if (pixels > total || total > 0xFFFFFFFFu) return std::nullopt;
  std::array<uint8_t, kBmpFileHeaderSize> header{};
  header[0] = 'B';
  header[1] = 'M';
  // The file size goes at offset 2 and the pixel offset at offset 10.
  shared::storeU32(header.data() + 2, uint32_t(total));
  shared::storeU32(header.data() + 10, uint32_t(pixels));
  return header;
}

// The bitmap with a file header in front; nullopt when its header is
// malformed.
std::optional<QByteArray> bmpFile(std::span<const uint8_t> dib) {
  const auto header = fileHeader(dib);
  if (!header) return std::nullopt;
  // Uninitialized is enough, since the two copies below fill every byte.
  QByteArray file(qsizetype(header->size() + dib.size()), Qt::Uninitialized);
  auto* bytes = reinterpret_cast<uint8_t*>(file.data());
  std::memcpy(bytes, header->data(), header->size());
  std::memcpy(bytes + header->size(), dib.data(), dib.size());
  return file;
}

// Whether the bitmap's pixels are stored plainly (see plainBmpFile).
bool plainBits(std::span<const uint8_t> dib) {
  // Plain means at least a 40-byte header, one plane, no compression and a bit count of 1, 4, 8,
  // 16, 24 or 32.
  if (dib.size() < kInfoHeaderSize || shared::loadU32(dib.data()) < kInfoHeaderSize) return false;
  const uint16_t planes = shared::loadU16(dib.data() + 12);
  const uint16_t bits = shared::loadU16(dib.data() + 14);
  const uint32_t compression = shared::loadU32(dib.data() + 16);
  return planes == 1 && compression == 0 &&
         (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

}  // namespace

QImage imageFromDib(std::span<const uint8_t> dib) {
  const auto file = bmpFile(dib);
  return file ? QImage::fromData(*file, "BMP") : QImage();
}

std::optional<QByteArray> plainBmpFile(std::span<const uint8_t> dib) {
  if (!plainBits(dib)) return std::nullopt;
  return bmpFile(dib);  // also checks that every row is there
}

// The caller leaves room for the file header in front of the DIB; on success the header is written
// there in place, and on false the buffer is untouched.
bool framePlainBmp(std::span<uint8_t> framed) {
  if (framed.size() < kBmpFileHeaderSize) return false;
  const auto dib = framed.subspan(kBmpFileHeaderSize);
  const auto header = plainBits(dib) ? fileHeader(dib) : std::nullopt;
  if (header) std::memcpy(framed.data(), header->data(), header->size());
  return header.has_value();
}

std::vector<uint8_t> dibFromImage(const QImage& image) {
  if (image.isNull()) return {};
  QByteArray file;
  QBuffer buffer(&file);
  buffer.open(QIODevice::WriteOnly);
  // Converting first gives the BMP writer one fixed pixel format, and output no longer than the
  // file header counts as failure.
  if (!image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP") ||
      size_t(file.size()) <= kBmpFileHeaderSize) {
    return {};
  }
  // Cutting off the file header leaves the DIB.
  return std::vector<uint8_t>(file.begin() + kBmpFileHeaderSize, file.end());
}

}  // namespace zel::clipboard
