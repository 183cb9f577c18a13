#include "ftengine/engine/icon_builder.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "ftengine/wire/byte_order.h"
#include "ftengine/wire/ft_icon_image.h"

namespace zel::ftengine {

namespace {

std::size_t rowBytes(std::uint32_t width, std::uint32_t bitsPerPixel) {
  return ((std::size_t{width} * bitsPerPixel + 31) / 32) * 4;
}

// Reads pixels of a bottom-up bitmap; y counts from the top.
class BitmapReader {
 public:
  static std::optional<BitmapReader> open(const IconBitmap& b, std::uint32_t height) {
    switch (b.bitsPerPixel) {
      case 1:
      case 4:
      case 8:
      case 16:
      case 24:
      case 32:
        break;
      default:
        return std::nullopt;
    }
    if (b.width == 0 || b.width > FT_ICON_MAX_SIDE || height == 0 || b.height < height ||
        b.height > 2 * FT_ICON_MAX_SIDE) {
      return std::nullopt;
    }
    const std::size_t stride = rowBytes(b.width, b.bitsPerPixel);
    if (stride * b.height > b.pixels.size()) return std::nullopt;
    return BitmapReader(b, stride);
  }

  // The raw value of a pixel (a palette index, or the pixel's bits).
  std::uint32_t raw(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* row = b_.pixels.data() + (b_.height - 1 - y) * stride_;
    switch (b_.bitsPerPixel) {
      case 1:
        return (row[x / 8] >> (7 - x % 8)) & 1;
      case 4:
        return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
      case 8:
        return row[x];
      case 16:
        return wire::loadU16(row + 2 * x);
      case 24:
        return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
      default:
        return wire::loadU32(row + 4 * x);
    }
  }

  // The pixel as 0xAARRGGBB with alpha 0xFF (alpha of 32-bit pixels apart).
  std::uint32_t colour(std::uint32_t x, std::uint32_t y) const {
    const std::uint32_t v = raw(x, y);
    if (b_.bitsPerPixel <= 8) {
      const std::size_t entries = b_.colourTable.size() / 4;
      if (entries == 0) {  // no table: a grey ramp over the index range
        const std::uint32_t level = v * 255 / ((1u << b_.bitsPerPixel) - 1);
        return 0xFF000000u | (level << 16) | (level << 8) | level;
      }
      if (v >= entries) return 0xFF000000u;
      const std::uint8_t* c = b_.colourTable.data() + 4 * v;
      return 0xFF000000u | (std::uint32_t{c[2]} << 16) | (std::uint32_t{c[1]} << 8) | c[0];
    }
    if (b_.bitsPerPixel == 16) {  // 5-5-5
      const std::uint32_t r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, bl = v & 0x1F;
      return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) |
             ((bl << 3) | (bl >> 2));
    }
    return 0xFF000000u | (v & 0xFFFFFFu);
  }

  // Whether a pixel reads as set: a palette entry that is not black, or a
  // set bit when there is no palette.
  bool set(std::uint32_t x, std::uint32_t y) const { return (colour(x, y) & 0xFFFFFFu) != 0; }

  std::uint32_t alpha(std::uint32_t x, std::uint32_t y) const { return raw(x, y) >> 24; }

 private:
  BitmapReader(const IconBitmap& b, std::size_t stride) : b_(b), stride_(stride) {}
  IconBitmap b_;
  std::size_t stride_;
};

FT_ICON* newIcon(std::uint32_t width, std::uint32_t height) {
  std::unique_ptr<FT_ICON> icon(new (std::nothrow) FT_ICON{width, height, nullptr});
  if (!icon) return nullptr;
  icon->pixels = new (std::nothrow) std::uint32_t[std::size_t{width} * height];
  if (icon->pixels == nullptr) return nullptr;
  return icon.release();
}

FT_ICON* colourIcon(const IconBitmap& colour, const IconBitmap& mask) {
  std::optional<BitmapReader> c = BitmapReader::open(colour, colour.height);
  if (!c || mask.width != colour.width) return nullptr;
  std::optional<BitmapReader> m = BitmapReader::open(mask, colour.height);
  if (!m || mask.bitsPerPixel != 1) return nullptr;
  FT_ICON* icon = newIcon(colour.width, colour.height);
  if (icon == nullptr) return nullptr;
  // A 32-bit bitmap with any alpha carries its own transparency.
  bool ownAlpha = false;
  for (std::uint32_t y = 0; colour.bitsPerPixel == 32 && y < colour.height && !ownAlpha; ++y) {
    for (std::uint32_t x = 0; x < colour.width && !ownAlpha; ++x)
      ownAlpha = c->alpha(x, y) != 0;
  }
  for (std::uint32_t y = 0; y < icon->height; ++y) {
    for (std::uint32_t x = 0; x < icon->width; ++x) {
      std::uint32_t pixel = c->colour(x, y);
      if (ownAlpha) {
        pixel = (pixel & 0xFFFFFFu) | (c->alpha(x, y) << 24);
      } else if (m->set(x, y)) {
        pixel = 0;
      }
      icon->pixels[y * icon->width + x] = pixel;
    }
  }
  return icon;
}

FT_ICON* monochromeIcon(const IconBitmap& mask) {
  const std::uint32_t height = mask.height / 2;
  std::optional<BitmapReader> m = BitmapReader::open(mask, mask.height);
  if (!m || height == 0 || mask.bitsPerPixel != 1) return nullptr;
  FT_ICON* icon = newIcon(mask.width, height);
  if (icon == nullptr) return nullptr;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < mask.width; ++x) {
      const bool transparent = m->set(x, y);
      const bool white = m->set(x, y + height);
      icon->pixels[y * mask.width + x] = transparent ? 0u : (white ? 0xFFFFFFFFu : 0xFF000000u);
    }
  }
  return icon;
}

// Builds one icon from the records at the start of area; moves area on.
FT_ICON* nextIcon(std::span<const std::uint8_t>& area, std::uint16_t colourSize,
                  std::uint16_t maskSize) {
  if (std::size_t{colourSize} + maskSize > area.size()) {
    area = {};
    return nullptr;
  }
  std::span<const std::uint8_t> colourRecord = area.first(colourSize);
  std::span<const std::uint8_t> maskRecord = area.subspan(colourSize, maskSize);
  area = area.subspan(std::size_t{colourSize} + maskSize);
  if (maskSize == 0) return nullptr;
  IconBitmap mask;
  if (decodeIconBitmap(maskRecord, mask) == 0) return nullptr;
  if (colourSize == 0) return monochromeIcon(mask);
  IconBitmap colour;
  if (decodeIconBitmap(colourRecord, colour) == 0) return nullptr;
  return colourIcon(colour, mask);
}

}  // namespace

IconPair buildIcons(const IconReply& reply) {
  std::vector<std::uint8_t> unpacked;
  std::span<const std::uint8_t> area = reply.image;
  if (reply.packed) {
    unpacked = unpackIconImage(reply.image).bytes;
    area = unpacked;
  }
  IconPair pair;
  pair.first = nextIcon(area, reply.sizes[0], reply.sizes[1]);
  pair.second = nextIcon(area, reply.sizes[2], reply.sizes[3]);
  return pair;
}

void destroyIcon(FT_ICON* icon) {
  if (icon == nullptr) return;
  delete[] icon->pixels;
  delete icon;
}

}  // namespace zel::ftengine
