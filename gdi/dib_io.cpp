/*
 * Decodes device-independent bitmap pixels into temporary surfaces, copies them onto bitmaps or
 * device contexts, and reads bitmap rows back out in DIB layout. The drawing entry points decode
 * through decodeBand, which runs decodePicture and may then rebind palette-index pixels to
 * system-palette indexes. drawBand then copies the clipped band through a RowConverter. Run-length
 * pictures are always expanded whole, with a per-pixel written mask so that skipped pixels keep
 * what the destination already holds. Uncompressed input yields only the requested scan lines,
 * flipped to top-down. getDIBits converts source rows into a band in the requested format and
 * copies the raw rows out in the DIB's own row order.
 */
#include "gdi/dib_io.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "gdi/blit.h"
#include "gdi/rle.h"
#include "gdi/row_convert.h"

namespace zel::gdi {

const RgbQuad kSixteenColors[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0}, {128, 128, 0, 0}, {128, 128, 128, 0},
    {192, 192, 192, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0},
};

namespace {

// Rows [firstRow, firstRow + surface height) of a DIB's picture, counted from
// its top, decoded into a top-down surface; `written` is set for run-length
// images only.
struct Band {
  // Picture rows are converted to a top-down format by uncompressed(), so band row 0 is picture
  // row firstRow.
  std::shared_ptr<Surface> surface;
  // One byte per pixel, row-major at the surface's width; zero marks a pixel the run-length stream
  // skipped. Empty for uncompressed pictures.
  std::vector<uint8_t> written;
  int32_t firstRow = 0;
};

// With Rgb the header's colours are returned as they are. Otherwise each index is looked up in the
// context's logical palette, or in the default palette when there is no context.
std::vector<RgbQuad> colorTable(const BitmapInfo& info, ColorUse use, const DeviceContext* dc) {
  std::vector<RgbQuad> table;
  if (use == ColorUse::Rgb) return info.colors;
  const auto palette = dc ? dc->palette() : LogicalPalette::defaultPalette();
  for (uint16_t i : info.indexes)
    table.push_back(quadOf(palette->colorOf(i)));
  return table;
}

// Run-length pictures are expanded to one byte per pixel, so RLE4 becomes 8-bit too. For example,
// 5 rows give a height of -5, which makes the band a top-down surface of exactly those rows.
DibHeader uncompressed(const DibHeader& h, int32_t rows) {
  DibHeader out = h;
  if (out.compression == Compression::Rle8 || out.compression == Compression::Rle4) {
    out.compression = Compression::Rgb;
    out.bitCount = 8;
  }
  out.height = -rows;  // bands are top-down
  return out;
}

// Whether pixels drawn on `target` through `dc` are indexes into the system
// palette that `dc`'s logical palette is realised into.
bool onSystemPalette(const DeviceContext* dc, const Surface* target) {
  return dc && target && dc->display()->isPaletteDevice() &&
         target->colorTable() == dc->display()->systemPalette();
}

// A palette-index picture bound for the system palette: its pixels become
// the system entries that the logical-palette entries they name were
// realised into, on a surface that shares the system palette. Drawing it then
// copies indexes unchanged, so entries that are later animated change these
// pixels too, even where another system entry has the same colour.
void bindToSystemPalette(Band& band, const BitmapInfo& info, const DeviceContext& dc) {
  // On any failure to create the bound surface the band is left as decoded.
  const Surface& s = *band.surface;
  DibHeader h;
  h.width = s.width();
  h.height = -s.height();
  h.bitCount = 8;
  auto bound = Surface::createDib(h, {});
  if (!bound) return;
  bound->setColorTable(dc.display()->systemPalette());
  const auto& map = dc.palette()->systemIndexes();
  // One slot for every value the band's pixels can hold, such as 16 for 4 bits. Each slot defaults
  // to the system entry of logical entry 0.
  std::vector<uint32_t> table(size_t(1) << s.bitsPerPixel(), map[0]);
  for (size_t v = 0; v < table.size() && v < info.indexes.size(); ++v)
    table[v] = map[info.indexes[v] < map.size() ? info.indexes[v] : 0];
  std::vector<uint32_t> line(size_t(s.width()));
  for (int32_t y = 0; y < s.height(); ++y) {
    s.readRow(y, 0, s.width(), line.data());
    for (uint32_t& v : line)
      v = table[v & (table.size() - 1)];
    bound->writeRow(y, 0, s.width(), line.data());
  }
  band.surface = std::move(bound);
}

std::optional<Band> decodePicture(const BitmapInfo& info, std::span<const uint8_t> bits,
                                  ColorUse use, const DeviceContext* dc, uint32_t startScan,
                                  uint32_t numScans);

// Decodes scan lines of a DIB for drawing on `target` (null when unknown).
std::optional<Band> decodeBand(const BitmapInfo& info, std::span<const uint8_t> bits, ColorUse use,
                               const DeviceContext* dc, const Surface* target, uint32_t startScan,
                               uint32_t numScans) {
  auto band = decodePicture(info, bits, use, dc, startScan, numScans);
  // Rebinding applies only to palette-index tables of 8 bits or fewer drawn on a palette device's
  // system-palette surface.
  if (band && use == ColorUse::PaletteIndexes && info.header.bitCount <= 8 &&
      onSystemPalette(dc, target)) {
    bindToSystemPalette(*band, info, *dc);
  }
  return band;
}

std::optional<Band> decodePicture(const BitmapInfo& info, std::span<const uint8_t> bits,
                                  ColorUse use, const DeviceContext* dc, uint32_t startScan,
                                  uint32_t numScans) {
  const DibHeader& h = info.header;
  // A colour table shorter than the header says it needs is rejected before anything is allocated.
  if (!validHeader(h)) return std::nullopt;
  if (use == ColorUse::Rgb ? info.colors.size() < h.colorTableEntries()
                           : info.indexes.size() < h.colorTableEntries()) {
    return std::nullopt;
  }
  const int64_t height = h.absHeight();
  std::vector<RgbQuad> table = colorTable(info, use, dc);
  Band band;
  // Run-length pictures ignore startScan and numScans and are always decoded whole, so their band
  // starts at row 0.
  if (h.compression == Compression::Rle8 || h.compression == Compression::Rle4) {
    RleImage image;
    if (!decodeRle(bits, h.compression, h.width, int32_t(height), &image)) return std::nullopt;
    band.surface = Surface::createDib(uncompressed(h, int32_t(height)), table);
    if (!band.surface) return std::nullopt;
    std::vector<uint32_t> line(size_t(h.width));
    for (int32_t y = 0; y < int32_t(height); ++y) {
      // The expanded indexes are read as width bytes per row, with row y going to band row y.
      const uint8_t* src = image.index.data() + size_t(y) * size_t(h.width);
      for (int32_t x = 0; x < h.width; ++x)
        line[size_t(x)] = src[x];
      band.surface->writeRow(y, 0, h.width, line.data());
    }
    band.written = std::move(image.written);
    return band;
  }
  if (startScan >= height) return std::nullopt;
  const uint64_t stride = h.stride();
  // The row count is capped by the rows requested, the rows left in the picture and the whole rows
  // the buffer holds. For example, with height 100, startScan 90, numScans 20, stride 12 and 60
  // bytes, min(20, 10) = 10 and then min(10, 5) = 5.
  uint64_t scans = std::min<uint64_t>(numScans, uint64_t(height) - startScan);
  scans = std::min<uint64_t>(scans, bits.size() / stride);
  if (scans == 0) return std::nullopt;
  band.surface = Surface::createDib(uncompressed(h, int32_t(scans)), table);
  if (!band.surface) return std::nullopt;
  const int64_t end = int64_t(startScan + scans);
  // Bottom-up scan lines count from the bottom. For example, with height 100, startScan 10 and 5
  // scans, end = 15 and the band starts at top-based row 85.
  band.firstRow = int32_t(h.topDown() ? int64_t(startScan) : height - end);
  for (int32_t v = 0; v < int32_t(scans); ++v) {
    // The buffer starts at scan line startScan. In a bottom-up picture that is the band's lowest
    // row, so band row v comes from buffer row scans-1-v.
    const uint64_t k = h.topDown() ? uint64_t(v) : uint64_t(scans - 1 - uint64_t(v));
    std::memcpy(band.surface->row(v), bits.data() + k * stride, size_t(stride));
  }
  return band;
}

// Copies `src` (in picture rows, top-based) of a band to the context with the
// picture's (srcRect.left, srcRect.top) landing on (xDest, yDest).
int drawBand(DeviceContext& dc, const Band& band, const Rect& srcRect, int64_t xDest,
             int64_t yDest) {
  const Surface& s = *band.surface;
  // The band occupies the picture rows [firstRow, firstRow + height) in the same coordinates as
  // srcRect.
  const Rect bandRect{0, band.firstRow, s.width(), band.firstRow + s.height()};
  const Rect src = srcRect.intersect(bandRect);
  if (src.empty()) return 0;
  // These offsets map picture coordinates to destination coordinates and are reused per row to
  // find the source pixel.
  const int64_t dx = xDest - srcRect.left, dy = yDest - srcRect.top;
  const Rect dest = Rect::fromSize(src.left + dx, src.top + dy, src.width(), src.height())
                        .intersect(dc.clipBox());
  // A fully clipped destination still reports the source rows as handled.
  if (dest.empty()) return int(src.height());
  const RowConverter convert(s, dc.bkColor(), dc);
  Surface& d = dc.surface();
  const int32_t n = int32_t(dest.width());
  std::vector<uint32_t> raw(static_cast<size_t>(n)), line(raw.size()), old(raw.size());
  for (int32_t y = dest.top; y < dest.bottom; ++y) {
    const int32_t bandRow = int32_t(y - dy - band.firstRow);
    const int32_t sx = int32_t(dest.left - dx);
    s.readRow(bandRow, sx, n, raw.data());
    convert.convert(raw.data(), line.data(), size_t(n));
    // For run-length bands the destination row is read first, and pixels the stream never wrote
    // keep their old values.
    if (!band.written.empty()) {
      d.readRow(y, dest.left, n, old.data());
      const uint8_t* w = band.written.data() + size_t(bandRow) * size_t(s.width()) + size_t(sx);
      for (int32_t k = 0; k < n; ++k) {
        if (!w[k]) line[size_t(k)] = old[size_t(k)];
      }
    }
    d.writeRow(y, dest.left, n, line.data());
  }
  // The count is of picture rows inside both srcRect and the band, whatever the clipping removed.
  return int(src.height());
}

// A device context around a surface it does not own, for the length of a call.
DeviceContext contextFor(const DeviceContext* like, Surface& target) {
  // Without a model context the true-colour display is used and the default palette stays
  // selected.
  DeviceContext dc(like ? like->display() : Display::trueColor());
  if (like) dc.selectPalette(like->palette());
  // The aliasing constructor with an empty owner points at target without owning it, so the
  // context never deletes the caller's surface. The target must outlive the returned context.
  dc.selectBitmap(std::shared_ptr<Surface>(std::shared_ptr<Surface>{}, &target));
  return dc;
}

// For 1 bit this gives black and white, for 4 bits the sixteen colours, and for any other bit
// count 256 entries. In the 256 case the twenty static colours take slots 0-9 and 246-255, and a
// 6x6x6 cube takes slots 10-225.
std::vector<RgbQuad> defaultTable(int bits) {
  std::vector<RgbQuad> t;
  if (bits == 1) {
    t = {RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}};
  } else if (bits == 4) {
    t.assign(std::begin(kSixteenColors), std::end(kSixteenColors));
  } else {
    t.assign(256, RgbQuad{});
    for (int i = 0; i < 10; ++i) {
      t[size_t(i)] = kStaticColors[size_t(i)];
      t[size_t(246 + i)] = kStaticColors[size_t(10 + i)];
    }
    for (int i = 0; i < 216; ++i) {
      // Each channel steps by 51 over six levels, 0 to 255. For example, i = 7 gives {0, 51, 51}
      // and i = 215 gives {255, 255, 255}. Slots 226-245 stay zero.
      t[size_t(10 + i)] =
          RgbQuad{uint8_t((i / 36) * 51), uint8_t((i / 6 % 6) * 51), uint8_t((i % 6) * 51), 0};
    }
  }
  return t;
}

}  // namespace

uint64_t dibBitsSize(const DibHeader& header, uint32_t scans) {
  return header.stride() * uint64_t(scans);
}

namespace {

// The whole picture of a DIB, for drawing on `target` (null: kept as its own
// DIB section).
std::shared_ptr<Surface> wholePicture(const BitmapInfo& info, std::span<const uint8_t> bits,
                                      ColorUse use, const DeviceContext* dc,
                                      const Surface* target) {
  // Every scan line is requested from 0, capped at INT32_MAX. A null target never triggers
  // system-palette rebinding.
  const int64_t height = info.header.absHeight();
  auto band =
      decodeBand(info, bits, use, dc, target, 0, uint32_t(std::min<int64_t>(height, INT32_MAX)));
  // A buffer too short for the whole picture yields a shorter band, which is refused here.
  if (!band || band->surface->height() != height) return nullptr;
  return band->surface;
}

}  // namespace

std::shared_ptr<Surface> surfaceFromDib(const BitmapInfo& info, std::span<const uint8_t> bits,
                                        ColorUse use, const DeviceContext* dc) {
  return wholePicture(info, bits, use, dc, nullptr);
}

int setDIBits(const DeviceContext* dc, Surface& target, uint32_t startScan, uint32_t numScans,
              std::span<const uint8_t> bits, const BitmapInfo& info, ColorUse use) {
  // Passing the target lets decodeBand rebind palette indexes when the bitmap uses the system
  // palette.
  auto band = decodeBand(info, bits, use, dc, &target, startScan, numScans);
  if (!band) return 0;
  DeviceContext ctx = contextFor(dc, target);
  // With the destination at (0, 0), every band row lands on the bitmap row of the same top-based
  // number.
  const Rect picture{0, 0, info.header.width, int32_t(info.header.absHeight())};
  const int rows = drawBand(ctx, *band, picture, 0, 0);
  // Run-length pictures report the full picture height, since they are decoded whole.
  return band->written.empty() ? rows : int(info.header.absHeight());
}

int setDIBitsToDevice(DeviceContext& dc, int32_t xDest, int32_t yDest, uint32_t width,
                      uint32_t height, int32_t xSrc, int32_t ySrc, uint32_t startScan,
                      uint32_t numScans, std::span<const uint8_t> bits, const BitmapInfo& info,
                      ColorUse use) {
  auto band = decodeBand(info, bits, use, &dc, &dc.surface(), startScan, numScans);
  if (!band) return 0;
  const int64_t h = info.header.absHeight();
  const int64_t w = std::min<int64_t>(width, INT32_MAX), hh = std::min<int64_t>(height, INT32_MAX);
  // ySrc becomes a top-based row. For example, a bottom-up picture of height 100 with ySrc 10 and
  // height 20 gives top 70.
  const int64_t top = info.header.topDown() ? int64_t(ySrc) : h - int64_t(ySrc) - hh;
  const Rect src =
      Rect::fromSize(xSrc, top, w, hh).intersect(Rect{0, 0, info.header.width, int32_t(h)});
  if (src.empty()) return 0;
  // The picture's rectangle corner lands on the destination corner.
  const int64_t dx = int64_t(xDest) + (src.left - int64_t(xSrc));
  const int64_t dy = int64_t(yDest) + (src.top - top);
  drawBand(dc, *band, src, dx, dy);
  // The result is the number of scan lines decoded, or the picture height for run-length pictures.
  return band->written.empty() ? band->surface->height() : int(h);
}

int64_t dibSourceTop(const DibHeader& header, int32_t ySrc, int32_t srcHeight, int32_t destHeight) {
  // Top-down pictures use ySrc unchanged.
  if (header.topDown()) return ySrc;
  // For example, with height 100, ySrc 10, srcHeight -20 and destHeight 5, top = 110 and the
  // result is 108.
  const int64_t top = header.absHeight() - int64_t(ySrc) - srcHeight;
  // A mirrored source keeps its origin row, which a bottom-up picture counts
  // from the bottom: two rows above where the top-down rule puts it.
  return srcHeight < 0 && destHeight >= 0 ? top - 2 : top;
}

int stretchDIBits(DeviceContext& dc, int32_t xDest, int32_t yDest, int32_t destWidth,
                  int32_t destHeight, int32_t xSrc, int32_t ySrc, int32_t srcWidth,
                  int32_t srcHeight, std::span<const uint8_t> bits, const BitmapInfo& info,
                  ColorUse use, uint32_t rop) {
  // A stretch may sample any row, so the whole picture is decoded, and a short buffer fails the
  // call.
  auto picture = wholePicture(info, bits, use, &dc, &dc.surface());
  if (!picture) return 0;
  const int64_t h = info.header.absHeight();
  const int64_t top = dibSourceTop(info.header, ySrc, srcHeight, destHeight);
  // An origin outside the int32 range cannot be passed on, so the call fails.
  if (top < INT32_MIN || top > INT32_MAX) return 0;
  if (!stretchSurface(dc, xDest, yDest, destWidth, destHeight, *picture, dc.bkColor(), xSrc,
                      int32_t(top), srcWidth, srcHeight, rop)) {
    return 0;
  }
  // On success the picture height is returned, not a count of rows touched.
  return int(h);
}

int getDIBits(const DeviceContext& dc, const Surface& source, uint32_t startScan, uint32_t numScans,
              std::span<uint8_t> out, BitmapInfo& info, ColorUse use) {
  DibHeader& h = info.header;
  // Only uncompressed and bit-field output formats are produced.
  if (h.compression != Compression::Rgb && h.compression != Compression::BitFields) return 0;
  if (!validHeader(h)) return 0;
  const int64_t height = h.absHeight();
  const uint64_t stride = h.stride();
  // sizeImage always describes the whole picture, saturating at UINT32_MAX.
  h.sizeImage = uint32_t(std::min<uint64_t>(stride * uint64_t(height), UINT32_MAX));
  std::vector<RgbQuad> table;
  if (h.bitCount <= 8) {
    // The bitmap's own table is used only when it is indexed at the same depth and actually has a
    // table.
    if (source.layout().isIndexed() && source.bitsPerPixel() == h.bitCount && source.colorTable()) {
      table = source.colorTable()->entries;
    } else {
      table = defaultTable(h.bitCount);
    }
    // The table is padded with zero entries or truncated to exactly 2^bitCount.
    table.resize(size_t(1) << h.bitCount);
    h.colorsUsed = 0;
    if (use == ColorUse::Rgb) {
      info.colors = table;
    } else {
      info.indexes.assign(table.size(), 0);
      const auto& palette = *dc.palette();
      const bool onSystem =
          dc.display()->isPaletteDevice() && source.colorTable() == dc.display()->systemPalette();
      for (size_t v = 0; v < table.size(); ++v) {
        // entry starts past the palette's end, which means no match has been found yet.
        size_t entry = palette.size();
        if (onSystem) {
          const auto& map = palette.systemIndexes();
          // On the system palette, entry becomes the first logical entry realised into system
          // index v. If none is found, the position is not inside the palette.
          entry = size_t(std::find(map.begin(), map.end(), uint8_t(v)) - map.begin());
        }
        // Without such an entry, the logical entry nearest in colour is used.
        if (entry >= palette.size()) entry = palette.nearest(colorOf(table[v]));
        info.indexes[v] = uint16_t(entry);
      }
    }
  }
  // The colour table above is filled even when no rows are read.
  if (startScan >= height) return 0;
  uint64_t scans = std::min<uint64_t>(numScans, uint64_t(height) - startScan);
  // Only whole rows that fit in out are written.
  scans = std::min<uint64_t>(scans, out.size() / stride);
  if (scans == 0) return 0;
  DibHeader bandHeader = h;
  // The band is top-down with one row per scan line read.
  bandHeader.height = -int32_t(scans);
  auto band = Surface::createDib(bandHeader, table);
  if (!band) return 0;
  // Monochrome bitmaps read back through their own black and white.
  DeviceContext ctx = contextFor(&dc, *band);
  ctx.setTextColor(rgb(0, 0, 0));
  ctx.setBkColor(rgb(255, 255, 255));
  // The converter also uses white as its background.
  const RowConverter convert(source, rgb(255, 255, 255), ctx);
  const int64_t end = int64_t(startScan + scans);
  const int64_t firstRow = h.topDown() ? int64_t(startScan) : height - end;
  // Only the columns both widths share are converted; the rest of each row stays zero.
  const int32_t n = std::min(h.width, source.width());
  std::vector<uint32_t> raw(size_t(h.width), 0), line(size_t(h.width), 0);
  for (int32_t v = 0; v < int32_t(scans); ++v) {
    const int64_t row = firstRow + v;
    std::fill(line.begin(), line.end(), 0);
    // Rows past the source's height are written as zeros.
    if (row < source.height()) {
      source.readRow(int32_t(row), 0, n, raw.data());
      convert.convert(raw.data(), line.data(), size_t(n));
    }
    // writeRow packs the converted pixels into the requested format. The packed row is then copied
    // into out in the DIB's order, reversed for bottom-up.
    band->writeRow(v, 0, h.width, line.data());
    const uint64_t k = h.topDown() ? uint64_t(v) : scans - 1 - uint64_t(v);
    std::memcpy(out.data() + k * stride, band->row(v), size_t(stride));
  }
  return int(scans);
}

}  // namespace zel::gdi
