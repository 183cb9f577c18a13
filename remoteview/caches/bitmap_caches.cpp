#include "remoteview/caches/bitmap_caches.h"

namespace zel::remoteview {

void DdbSlot::clear() {
  bitmap.reset();
  bitmapBytes.release();
  keptBits = {};
  keptBytes.release();
  foreground.reset();
  translationUsed = kTranslationNone;
  width = height = 0;
  bytesPerRow = 0;
}

std::span<uint8_t> DibSlot::pixels() {
  if (section && !sectionIsDevice) return std::span<uint8_t>(section->bits(), section->bitsSize());
  if (!present) return {};
  return bits;
}

size_t DibSlot::stride() const {
  if (section && !sectionIsDevice) return section->stride();
  return size_t(info.header.stride());
}

int64_t DibSlot::rows() const {
  if (section && !sectionIsDevice) return section->height();
  return present ? info.header.absHeight() : 0;
}

int DibSlot::bitsPerPixel() const {
  if (section && !sectionIsDevice) return section->bitsPerPixel();
  return present ? info.header.bitCount : 0;
}

void DibSlot::clear() {
  present = false;
  info = gdi::BitmapInfo{};
  bits = {};
  blockBytes.release();
  section.reset();
  sectionIsDevice = false;
  sectionBytes.release();
  staging = {};
  stagingBytes.release();
  stagingCompression = gdi::Compression::Rgb;
  ++generation;
}

void JpegTransfer::clear() {
  collecting = false;
  slot = -1;
  data = {};
  dataBytes.release();
}

}  // namespace zel::remoteview
