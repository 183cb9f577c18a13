#include "refagent/scene/frame_buffer_writer.h"

#include <algorithm>
#include <cstring>

namespace zel::refagent::scene {
namespace {

// The run-length rectangle's data stays well inside one order, and its
// decoded rows inside the console's 65,536-byte scratch buffer.
constexpr size_t kRunLengthBytes = 32768;
// Input bytes of one dictionary-coded order: at most three bytes of tokens
// come out of each, and the order's length is a u16.
constexpr size_t kDictionaryInput = 16384;
// XOR data of one order.
constexpr size_t kXorData = 60000;

}  // namespace

FrameBufferWriter::FrameBufferWriter(int16_t width, int16_t height, int bits, bool topDown)
    : width_(width),
      height_(height),
      bits_(bits),
      topDown_(topDown),
      stride_((size_t(bits) * size_t(width) + 31) / 32 * 4),
      pixels_(stride_ * size_t(height), 0) {}

size_t FrameBufferWriter::offsetOf(int x, int y) const {
  const size_t row = size_t(topDown_ ? y : height_ - 1 - y);
  return row * stride_ + size_t(x) * size_t(bits_) / 8;
}

Bytes FrameBufferWriter::declare() const {
  Bytes b{172};
  u32(b, 40);
  u32(b, uint32_t(width_));
  u32(b, uint32_t(topDown_ ? -height_ : height_));
  u16(b, 1);
  u16(b, uint32_t(bits_));
  for (int i = 0; i < 6; ++i)
    u32(b, 0);
  if (bits_ <= 8) {
    for (uint32_t i = 0; i < 256; ++i) {
      u8(b, (i & 3) * 255 / 3);         // blue
      u8(b, ((i >> 2) & 7) * 255 / 7);  // green
      u8(b, (i >> 5) * 255 / 7);        // red
      u8(b, 0);
    }
  }
  return b;
}

Bytes FrameBufferWriter::convert(std::span<const uint8_t> bgrx) const {
  Bytes out(pixels_.size(), 0);
  for (int y = 0; y < height_; ++y) {
    const uint8_t* from = bgrx.data() + size_t(y) * size_t(width_) * 4;
    uint8_t* to = out.data() + offsetOf(0, y);
    for (int x = 0; x < width_; ++x, from += 4) {
      const uint8_t b = from[0], g = from[1], r = from[2];
      if (bits_ == 32) {
        std::memcpy(to + size_t(x) * 4, from, 4);
      } else if (bits_ == 16) {
        const uint16_t v = uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        to[size_t(x) * 2] = uint8_t(v);
        to[size_t(x) * 2 + 1] = uint8_t(v >> 8);
      } else {
        to[x] = uint8_t((r >> 5) << 5 | (g >> 5) << 2 | (b >> 6));
      }
    }
  }
  return out;
}

Bytes FrameBufferWriter::show(Box area) {
  Bytes b{177};
  box(b, area);
  return b;
}

Orders FrameBufferWriter::patch(std::span<const uint8_t> picture, Box area, PatchForm form) {
  area.left = std::max<int16_t>(area.left, 0);
  area.top = std::max<int16_t>(area.top, 0);
  area.right = std::min(area.right, width_);
  area.bottom = std::min(area.bottom, height_);
  if (area.right <= area.left || area.bottom <= area.top) return {};
  switch (form) {
    case PatchForm::RunLength:
      return runLength(picture, area);
    case PatchForm::Xor:
      return xorRuns(picture, area);
    case PatchForm::Dictionary:
      return dictionary(picture, area);
  }
  return {};
}

Orders FrameBufferWriter::runLength(std::span<const uint8_t> picture, Box area) {
  Orders orders;
  const size_t row = rowBytes(area);
  const int16_t band = int16_t(std::max<size_t>(1, kRunLengthBytes / row));
  for (int16_t top = area.top; top < area.bottom; top = int16_t(top + band)) {
    const int16_t bottom = std::min<int16_t>(area.bottom, int16_t(top + band));
    Bytes values;
    for (int y = top; y < bottom; ++y) {
      const size_t at = offsetOf(area.left, y);
      values.insert(values.end(), picture.begin() + long(at), picture.begin() + long(at + row));
      std::memcpy(pixels_.data() + at, picture.data() + at, row);
    }
    const Bytes data = valueRuns(values, size_t(bits_) / 8);
    Bytes b{173};
    box(b, Box{area.left, top, area.right, bottom});
    u16(b, uint32_t(data.size()));
    append(b, data);
    orders.push_back(std::move(b));
  }
  return orders;
}

Orders FrameBufferWriter::xorRuns(std::span<const uint8_t> picture, Box area) {
  // One stretch of memory from the first byte of the area to its last; the
  // bytes between its rows are equal on both sides and skipped as zeros.
  const size_t a = offsetOf(area.left, area.top), b = offsetOf(area.left, area.bottom - 1);
  const size_t first = std::min(a, b), last = std::max(a, b) + rowBytes(area);
  Orders orders;
  size_t at = first;
  while (at < last) {
    const size_t n = std::min(last - at, kXorData / 2);
    Bytes diff(n);
    for (size_t k = 0; k < n; ++k)
      diff[k] = uint8_t(pixels_[at + k] ^ picture[at + k]);
    std::memcpy(pixels_.data() + at, picture.data() + at, n);
    const Bytes data = valueRuns(diff, 1);
    Bytes o{175};
    u32(o, uint32_t(at));
    u16(o, uint32_t(data.size()));
    append(o, data);
    orders.push_back(std::move(o));
    at += n;
  }
  orders.push_back(show(area));
  return orders;
}

Orders FrameBufferWriter::dictionary(std::span<const uint8_t> picture, Box area) {
  // The rows follow each other in memory from the top row's: downwards on
  // a top-down frame buffer, upwards on a bottom-up one, so a bottom-up
  // rectangle starts at its lowest row.
  const size_t row = rowBytes(area);
  const int16_t rows = int16_t(area.bottom - area.top);
  const int16_t first = topDown_ ? area.top : int16_t(area.bottom - 1);
  const size_t start = offsetOf(area.left, first);
  Bytes input;
  for (int16_t k = 0; k < rows; ++k) {
    const size_t at = start + size_t(k) * stride_;
    input.insert(input.end(), picture.begin() + long(at), picture.begin() + long(at + row));
  }
  // Orders of at most kDictionaryInput bytes each, the later ones going on
  // where the earlier ended, while the dictionary has room for their entries.
  Orders orders;
  size_t done = 0;
  while (done < input.size()) {
    const size_t n = std::min(kDictionaryInput, input.size() - done);
    if (!dictionary_.fits(n)) break;
    const Bytes tokens = dictionary_.tokens(std::span<const uint8_t>(input).subspan(done, n));
    Bytes o{182, 0, 0};
    u16(o, uint16_t(area.left));
    u16(o, uint16_t(first));
    u16(o, uint32_t(size_t(area.left) * size_t(bits_) / 8 + row));
    u16(o, uint16_t(rows));
    u8(o, 0);
    u8(o, done == 0 ? 0 : 0x80);
    append(o, tokens);
    sealLength(o);
    orders.push_back(std::move(o));
    for (size_t k = done; k < done + n;) {
      const size_t inRow = k % row;
      const size_t piece = std::min(row - inRow, done + n - k);
      const size_t at = start + (k / row) * stride_ + inRow;
      std::memcpy(pixels_.data() + at, picture.data() + at, piece);
      k += piece;
    }
    done += n;
  }
  // The rows the dictionary had no room for go run-length coded (from the
  // row where it stopped).
  if (done < input.size()) {
    const int16_t sent = int16_t(done / row);
    const Box rest = topDown_ ? Box{area.left, int16_t(area.top + sent), area.right, area.bottom}
                              : Box{area.left, area.top, area.right, int16_t(area.bottom - sent)};
    const Orders coded = runLength(picture, rest);
    orders.insert(orders.end(), coded.begin(), coded.end());
  }
  if (done > 0) orders.push_back(show(area));
  return orders;
}

}  // namespace zel::refagent::scene
