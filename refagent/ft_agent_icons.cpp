#include "refagent/ft_agent_icons.h"

#include <algorithm>

namespace zel::refagent::ft {

namespace {

size_t rowBytes(uint32_t width, uint32_t bits) {
  return ((width * bits + 31) / 32) * 4;
}

// One bitmap record: header, colour table, bottom-up rows from pixel(x, y)
// with y counted from the top.
template <class Pixel>
Bytes record(uint32_t width, uint32_t height, uint16_t bits, const std::vector<uint32_t>& colours,
             Pixel&& pixel) {
  const size_t stride = rowBytes(width, bits);
  const size_t pixels = stride * height;
  Bytes r(14 + 4 * colours.size() + pixels, 0);
  store32(r, 0, width);
  store32(r, 4, height);
  store16(r, 8, bits);
  store16(r, 10, static_cast<uint16_t>(pixels));
  store16(r, 12, static_cast<uint16_t>(colours.size()));
  for (size_t i = 0; i < colours.size(); ++i)
    store32(r, 14 + 4 * i, colours[i]);
  uint8_t* data = r.data() + 14 + 4 * colours.size();
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = data + (height - 1 - y) * stride;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t v = pixel(x, y);
      if (bits == 1) {
        row[x / 8] = static_cast<uint8_t>(row[x / 8] | (v & 1) << (7 - x % 8));
      } else {
        row[x / 2] = static_cast<uint8_t>(row[x / 2] | (v & 0xF) << (x % 2 ? 0 : 4));
      }
    }
  }
  return r;
}

// The shape of the drawing: 0 outside, 1 outline, 2 inside.
uint32_t shape(uint32_t x, uint32_t y, uint32_t side, bool folder) {
  const uint32_t m = side / 8;
  const uint32_t left = m, right = side - 1 - m;
  const uint32_t top = folder ? side / 4 : m, bottom = side - 1 - m;
  if (x < left || x > right || y < top || y > bottom) {
    // The folder's tab.
    if (folder && y >= top - m && y < top && x >= left && x < left + side / 3) return 1;
    return 0;
  }
  return (x == left || x == right || y == top || y == bottom) ? 1 : 2;
}

void addIcon(IconImages& images, int index, uint32_t side, bool folder, bool mono) {
  auto mask = [&](uint32_t x, uint32_t y) { return shape(x, y, side, folder) == 0 ? 1u : 0u; };
  if (mono) {
    // Upper half the mask, lower half the image (set: white).
    Bytes m = record(side, 2 * side, 1, {0x000000, 0xFFFFFF}, [&](uint32_t x, uint32_t y) {
      return y < side ? mask(x, y) : (shape(x, y - side, side, folder) == 2 ? 1u : 0u);
    });
    images.sizes[2 * index + 1] = static_cast<uint16_t>(m.size());
    images.area.insert(images.area.end(), m.begin(), m.end());
    return;
  }
  // Palette: 0 black, 1 white, 2 folder yellow.
  const std::vector<uint32_t> palette = {0x000000, 0xFFFFFF, 0x00FFCC40};
  Bytes c = record(side, side, 4, palette, [&](uint32_t x, uint32_t y) {
    const uint32_t s = shape(x, y, side, folder);
    return s == 2 ? (folder ? 2u : 1u) : 0u;
  });
  Bytes m = record(side, side, 1, {0x000000, 0xFFFFFF}, mask);
  images.sizes[2 * index] = static_cast<uint16_t>(c.size());
  images.sizes[2 * index + 1] = static_cast<uint16_t>(m.size());
  images.area.insert(images.area.end(), c.begin(), c.end());
  images.area.insert(images.area.end(), m.begin(), m.end());
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

Bytes packIconArea(const Bytes& area) {
  Bytes out;
  Bytes literal;
  auto flushLiteral = [&] {
    for (size_t at = 0; at < literal.size(); at += 128) {
      const size_t n = std::min<size_t>(128, literal.size() - at);
      out.push_back(static_cast<uint8_t>(n - 1));
      out.insert(out.end(), literal.begin() + static_cast<long>(at),
                 literal.begin() + static_cast<long>(at + n));
    }
    literal.clear();
  };
  size_t i = 0;
  while (i < area.size()) {
    size_t run = 1;
    while (i + run < area.size() && area[i + run] == area[i] && run < 66)
      ++run;
    if (run >= 3) {
      flushLiteral();
      out.push_back(static_cast<uint8_t>(0x80 | (run - 3)));
      out.push_back(area[i]);
      i += run;
      continue;
    }
    size_t pairs = 1;
    while (i + 2 * pairs + 1 < area.size() && area[i + 2 * pairs] == area[i] &&
           area[i + 2 * pairs + 1] == area[i + 1] && pairs < 65)
      ++pairs;
    if (pairs >= 2 && i + 1 < area.size()) {
      flushLiteral();
      out.push_back(static_cast<uint8_t>(0xC0 | (pairs - 2)));
      out.push_back(area[i]);
      out.push_back(area[i + 1]);
      i += 2 * pairs;
      continue;
    }
    literal.push_back(area[i++]);
  }
  flushLiteral();
  return out;
}

IconImages iconsFor(const std::string& name, bool folder) {
  IconImages images;
  if (endsWith(name, ".noicon")) return images;
  const bool mono = endsWith(name, ".mono");
  addIcon(images, 0, 32, folder, mono);
  addIcon(images, 1, 16, folder, mono);
  Bytes packed = packIconArea(images.area);
  if (packed.size() < images.area.size()) {
    images.area = std::move(packed);
    images.packed = true;
  }
  return images;
}

}  // namespace zel::refagent::ft
