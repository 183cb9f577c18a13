// JPEG pictures into DIB slots (192), possibly split over continuation
// orders (193).
#include <algorithm>
#include <cstring>

#include "remoteview/caches/dib_slots.h"
#include "remoteview/caches/jpeg_decoder.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

// Compressed pictures above this size are not gathered.
constexpr uint32_t kMaxJpegBytes = 16u << 20;

// Decodes the gathered picture and stores its rows in the slot.
void store(ViewSession& s, std::span<const uint8_t> data) {
  JpegTransfer& j = s.caches.jpeg;
  DibSlot* slot = dibSlot(s, uint32_t(j.slot));
  if (!slot || slot->generation != j.generation) return;
  const std::span<uint8_t> pixels = slot->pixels();
  const size_t stride = slot->stride();
  const bool wide = slot->bitsPerPixel() == 32;
  const size_t pixelsPerRow = wide ? j.bytesPerRow / 4 : j.bytesPerRow / 3;
  // Never decode more than the rows can show, nor more than the slot holds
  // (whose memory is budgeted), so that the picture costs no more than it.
  const uint64_t limit =
      std::min({kMaxJpegPixels, std::max<uint64_t>(1, uint64_t(pixelsPerRow) * j.rows),
                uint64_t(pixels.size() / 3) + 1});
  JpegPicture picture;
  if (!decodeJpeg(data, limit, &picture)) {
    s.trace(1, "Unable to decode a JPEG picture for DIB %d", j.slot);
    return;
  }
  const size_t rows = std::min<size_t>(j.rows, size_t(picture.height));
  const size_t columns = std::min<size_t>(pixelsPerRow, size_t(picture.width));
  uint64_t write = j.write;
  for (size_t r = 0; r < rows && write < pixels.size(); ++r, write += stride) {
    const uint8_t* src = picture.bgr.data() + r * size_t(picture.width) * 3;
    uint8_t* dst = pixels.data() + write;
    const size_t room = size_t(std::min<uint64_t>(j.bytesPerRow, pixels.size() - write));
    if (wide) {
      for (size_t x = 0; x < columns && 4 * x + 4 <= room; ++x) {
        dst[4 * x] = src[3 * x];
        dst[4 * x + 1] = src[3 * x + 1];
        dst[4 * x + 2] = src[3 * x + 2];
        dst[4 * x + 3] = 0;
      }
    } else {
      std::memcpy(dst, src, std::min(room, columns * 3));
    }
  }
}

int64_t jpeg(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  JpegTransfer& j = s.caches.jpeg;
  j.clear();
  DibSlot* slot = dibSlot(s, o.u16(3));
  if (!slot || slot->pixels().empty()) return 0;
  j.slot = o.u16(3);
  j.generation = slot->generation;
  j.write = uint64_t(o.u16(7)) * slot->stride() + o.u16(5);
  j.bytesPerRow = o.u16(9);
  j.rows = o.u16(11);
  j.size = o.u32(13);
  const uint16_t length = o.u16(1);
  const size_t carried = length > 17 ? size_t(length) - 17 : 0;
  const auto first = o.tail(17, carried);
  if (first.size() >= j.size) {
    store(s, first.first(j.size));
    return 0;
  }
  if (j.size > kMaxJpegBytes || !j.dataBytes.acquire(s.caches.budget, j.size)) {
    s.trace(1, "Unable to gather a JPEG picture of %lu bytes", static_cast<unsigned long>(j.size));
    j.clear();
    return 0;
  }
  j.data.reserve(j.size);
  j.data.assign(first.begin(), first.end());
  j.collecting = true;
  return 0;
}

int64_t jpegMore(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  JpegTransfer& j = s.caches.jpeg;
  if (!j.collecting) return 0;
  const uint16_t length = o.u16(1);
  const auto more = o.tail(3, length > 3 ? size_t(length) - 3 : 0);
  const size_t n = std::min<size_t>(more.size(), j.size - j.data.size());
  j.data.insert(j.data.end(), more.begin(), more.begin() + long(n));
  if (j.data.size() >= j.size) {
    store(s, j.data);
    j.clear();
  }
  return 0;
}

}  // namespace

void registerJpegOrders(HandlerTable& table) {
  table.set(CMD_JPEG, jpeg);
  table.set(CMD_JPEG_MORE, jpegMore);
}

}  // namespace zel::remoteview
