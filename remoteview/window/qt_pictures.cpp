#include "remoteview/window/qt_pictures.h"

#include <QBitmap>
#include <QPixmap>
#include <cstring>
#include <vector>

namespace zel::remoteview {
namespace {

// Packs one bit per pixel, rows padded to bytes, lowest bit first.
std::vector<uchar> packBits(const CursorShape& s, bool (*bit)(const CursorShape&, size_t)) {
  const size_t rowBytes = (size_t(s.width) + 7) / 8;
  std::vector<uchar> out(rowBytes * size_t(s.height), 0);
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.width; ++x) {
      if (bit(s, size_t(y) * size_t(s.width) + size_t(x))) {
        out[size_t(y) * rowBytes + size_t(x) / 8] |= uchar(1u << (x % 8));
      }
    }
  }
  return out;
}

}  // namespace

QCursor cursorFor(const CursorShape* shape) {
  if (!shape || shape->width <= 0 || shape->height <= 0) return QCursor(Qt::ArrowCursor);
  const QSize size(shape->width, shape->height);
  if (shape->kind == CursorShape::Kind::Monochrome) {
    // Black where neither mask is set or both are (inversion), opaque where
    // the AND mask is clear.
    const auto ink = packBits(
        *shape, [](const CursorShape& s, size_t k) { return (s.andMask[k] ^ s.xorMask[k]) == 0; });
    const auto opaque =
        packBits(*shape, [](const CursorShape& s, size_t k) { return s.andMask[k] == 0; });
    return QCursor(QBitmap::fromData(size, ink.data(), QImage::Format_MonoLSB),
                   QBitmap::fromData(size, opaque.data(), QImage::Format_MonoLSB), shape->hotX,
                   shape->hotY);
  }
  QImage image(size, QImage::Format_ARGB32);
  for (int32_t y = 0; y < shape->height; ++y) {
    for (int32_t x = 0; x < shape->width; ++x) {
      const size_t k = size_t(y) * size_t(shape->width) + size_t(x);
      const uint32_t c = shape->colour[k];
      const bool shown = shape->andMask[k] == 0 || c != 0;
      image.setPixel(x, y, shown ? (0xFF000000u | c) : 0u);
    }
  }
  return QCursor(QPixmap::fromImage(image), shape->hotX, shape->hotY);
}

QImage imageOf(const gdi::Surface& surface, const gdi::Rect& rect) {
  const gdi::Rect r = rect.intersect(surface.bounds());
  if (r.empty()) return {};
  const int w = int(r.width()), h = int(r.height());
  QImage image(w, h, QImage::Format_RGB32);
  std::vector<uint32_t> raw(static_cast<size_t>(w));
  const bool direct = surface.bitsPerPixel() == 32 && surface.layout() == gdi::PixelLayout::rgb32();
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
    if (direct) {
      std::memcpy(line, surface.row32(r.top + y) + r.left, size_t(w) * 4);
      continue;
    }
    surface.readRow(r.top + y, r.left, w, raw.data());
    for (int x = 0; x < w; ++x) {
      const gdi::ColorRef c = surface.colorOfRaw(raw[size_t(x)]);
      line[x] = 0xFF000000u | (uint32_t(gdi::redOf(c)) << 16) | (uint32_t(gdi::greenOf(c)) << 8) |
                gdi::blueOf(c);
    }
  }
  return image;
}

QImage borrowedImageOf(const gdi::Surface& surface, const gdi::Rect& rect) {
  const gdi::Rect r = rect.intersect(surface.bounds());
  if (r.empty()) return {};
  if (surface.bitsPerPixel() != 32 || surface.layout() != gdi::PixelLayout::rgb32() ||
      !surface.topDown()) {
    return imageOf(surface, r);
  }
  return QImage(reinterpret_cast<const uchar*>(surface.row32(r.top) + r.left), int(r.width()),
                int(r.height()), qsizetype(surface.stride()), QImage::Format_RGB32);
}

}  // namespace zel::remoteview
