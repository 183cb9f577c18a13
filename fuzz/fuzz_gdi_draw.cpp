// Every drawing entry point of the gdi layer on hostile arguments. The input
// is a program: byte 0 chooses the target format, then each command is a
// byte naming the call followed by the signed 32-bit arguments it reads
// (values near the int32 limits come up often). Surfaces are small, so the
// calls must clip or fail cleanly, never touch memory outside a buffer, and
// finish quickly whatever the coordinates, sizes, counts and styles.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "gdi/blend.h"
#include "gdi/blit.h"
#include "gdi/fill.h"
#include "gdi/lines.h"
#include "gdi/path.h"
#include "gdi/polygon.h"
#include "gdi/rop3.h"
#include "gdi/text.h"

using namespace zel::gdi;

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // A signed value: small ones mostly, extremes sometimes.
  int32_t value() {
    const uint8_t kind = byte();
    switch (kind >> 5) {
      case 0:
        return INT32_MIN + byte();
      case 1:
        return INT32_MAX - byte();
      case 2: {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
          v = v << 8 | byte();
        return int32_t(v);
      }
      default:
        return int32_t(int8_t(byte())) + (kind & 0x1F) - 8;
    }
  }
  std::span<const uint8_t> rest(size_t max) {
    const size_t n = std::min(max, size_ - std::min(pos_, size_));
    std::span<const uint8_t> out(data_ + std::min(pos_, size_), n);
    pos_ += n;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

std::shared_ptr<Surface> surfaceOf(uint8_t kind, const Display& trueColor, const Display& palette,
                                   int32_t w, int32_t h) {
  DibHeader d;
  d.width = w;
  d.height = (kind & 8) ? -h : h;
  std::vector<RgbQuad> table(256);
  for (size_t i = 0; i < table.size(); ++i)
    table[i] = RgbQuad{uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 29), 0};
  switch (kind & 7) {
    case 0:
      return Surface::createDevice(trueColor, w, h);
    case 1:
      return Surface::createDevice(palette, w, h);
    case 2:
      return Surface::createMonochrome(w, h);
    case 3:
      d.bitCount = 4;
      break;
    case 4:
      d.bitCount = 16;
      break;
    case 5:
      d.bitCount = 24;
      break;
    case 6:
      d.bitCount = 8;
      break;
    default:
      d.bitCount = 32;
      break;
  }
  return Surface::createDib(d, table);
}

std::vector<Point> points(Input& in) {
  std::vector<Point> pts(in.byte() % 24);
  for (Point& p : pts)
    p = Point{in.value(), in.value()};
  return pts;
}

std::shared_ptr<Brush> brushOf(Input& in, const Surface& pattern) {
  switch (in.byte() % 5) {
    case 0:
      return Brush::solid(uint32_t(in.value()));
    case 1:
      return Brush::hollow();
    case 2:
      return Brush::hatched(in.byte() % 7, uint32_t(in.value()));
    default:
      return Brush::fromPattern(pattern);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const auto trueColor = Display::trueColor();
  const auto palette = Display::paletteDevice();
  const uint8_t kinds = in.byte();
  DeviceContext dc((kinds & 0x10) ? palette : trueColor), src(trueColor);
  auto surface = surfaceOf(kinds, *trueColor, *palette, 23, 17);
  auto source = surfaceOf(kinds >> 4, *trueColor, *palette, 13, 11);
  auto mask = Surface::createMonochrome(9, 7);
  if (!surface || !source || !mask) return 0;
  dc.selectBitmap(surface);
  src.selectBitmap(source);
  static const auto font = [] {
    LogFont lf;
    lf.faceName = "DejaVu Sans";
    lf.height = 12;
    return Font::create(lf);
  }();
  dc.selectFont(font);
  for (int steps = 0; steps < 64 && !in.empty(); ++steps) {
    const uint8_t op = in.byte();
    switch (op % 24) {
      case 0:
        patBlt(dc, in.value(), in.value(), in.value(), in.value(), uint32_t(in.byte()) << 16);
        break;
      case 1:
        bitBlt(dc, in.value(), in.value(), in.value(), in.value(), (op & 0x80) ? &dc : &src,
               in.value(), in.value(), uint32_t(in.byte()) << 16);
        break;
      case 2:
        dc.setStretchMode(StretchMode(1 + in.byte() % 4));
        stretchBlt(dc, in.value(), in.value(), int32_t(int16_t(in.value())),
                   int32_t(int16_t(in.value())), (op & 0x80) ? &dc : &src, in.value(), in.value(),
                   int32_t(int16_t(in.value())), int32_t(int16_t(in.value())),
                   uint32_t(in.byte()) << 16);
        break;
      case 3:
        maskBlt(dc, in.value(), in.value(), in.value(), in.value(), &src, in.value(), in.value(),
                (op & 0x80) ? nullptr : mask.get(), in.value(), in.value(),
                makeRop4(uint32_t(in.byte()) << 16, uint32_t(in.byte()) << 16));
        break;
      case 4:
        transparentBlt(dc, in.value(), in.value(), int32_t(int16_t(in.value())),
                       int32_t(int16_t(in.value())), &src, in.value(), in.value(),
                       int32_t(int16_t(in.value())), int32_t(int16_t(in.value())),
                       uint32_t(in.value()));
        break;
      case 5:
        alphaBlend(dc, in.value(), in.value(), int32_t(int16_t(in.value())),
                   int32_t(int16_t(in.value())), src, in.value(), in.value(),
                   int32_t(int16_t(in.value())), int32_t(int16_t(in.value())),
                   BlendFunction::fromWord(uint32_t(in.value())));
        break;
      case 6:
        polyline(dc, points(in));
        break;
      case 7:
        dc.setFillMode((op & 0x80) ? FillMode::Winding : FillMode::Alternate);
        polygon(dc, points(in));
        break;
      case 8: {
        const auto pts = points(in);
        std::vector<uint32_t> counts(in.byte() % 4);
        for (uint32_t& c : counts)
          c = uint32_t(in.value());
        polyPolygon(dc, pts, counts);
        break;
      }
      case 9:
        moveTo(dc, {in.value(), in.value()});
        lineTo(dc, {in.value(), in.value()});
        break;
      case 10:
        (op & 0x80) ? polyBezier(dc, points(in)) : polyBezierTo(dc, points(in));
        break;
      case 11:
        beginPath(dc);
        break;
      case 12:
        closeFigure(dc);
        endPath(dc);
        break;
      case 13:
        switch (in.byte() % 3) {
          case 0:
            strokePath(dc);
            break;
          case 1:
            fillPath(dc);
            break;
          default:
            strokeAndFillPath(dc);
            break;
        }
        break;
      case 14:
        dc.selectPen(Pen::create(in.byte() % 9, int32_t(in.byte()) * (op & 0x80 ? 1000 : 1),
                                 uint32_t(in.value())));
        break;
      case 15: {
        std::vector<uint32_t> user(in.byte() % 5);
        for (uint32_t& u : user)
          u = uint32_t(in.value());
        auto pen = Pen::extended(uint32_t(in.value()), in.value(), brushOf(in, *mask), user);
        if (pen) dc.selectPen(pen);
        break;
      }
      case 16: {
        auto b = brushOf(in, (op & 0x80) ? *source : *mask);
        if (b) dc.selectBrush(b);
        dc.setBrushOrigin({in.value(), in.value()});
        break;
      }
      case 17:
        dc.setRop2(1 + in.byte() % 16);
        dc.setBkMode((op & 0x80) ? BkMode::Opaque : BkMode::Transparent);
        dc.setBkColor(uint32_t(in.value()));
        dc.setTextColor(uint32_t(in.value()));
        break;
      case 18:
        if (op & 0x80) {
          dc.setClip(std::nullopt);
        } else {
          dc.setClip(Rect{in.value(), in.value(), in.value(), in.value()});
        }
        break;
      case 19:
        setPixel(dc, in.value(), in.value(), uint32_t(in.value()));
        fillRect(dc, Rect{in.value(), in.value(), in.value(), in.value()},
                 *Brush::solid(uint32_t(in.value())));
        break;
      case 20: {
        const Rect r{in.value(), in.value(), in.value(), in.value()};
        const uint32_t options = in.byte();
        std::vector<int32_t> dx(in.byte() % 8);
        for (int32_t& d : dx)
          d = in.value();
        const auto text = in.rest(in.byte() % 12);
        extTextOut(dc, in.value(), in.value(), options, (op & 0x80) ? nullptr : &r, text, dx);
        break;
      }
      case 21: {
        LogFont lf;
        lf.faceName = (op & 0x80) ? "DejaVu Sans Mono" : "No Such Face";
        lf.height = in.value() % 300;
        lf.width = in.value() % 300;
        lf.escapement = in.value();
        lf.weight = in.value();
        lf.italic = in.byte();
        lf.underline = in.byte();
        lf.strikeOut = in.byte();
        lf.charSet = in.byte();
        lf.quality = in.byte() % 7;
        lf.pitchAndFamily = in.byte();
        if (auto f = Font::create(lf)) dc.selectFont(f);
        break;
      }
      case 22:
        dc.setTextJustification(in.value(), in.value());
        dc.setTextCharacterExtra(in.value());
        dc.setTextAlign(uint32_t(in.byte()));
        break;
      default:
        abortPath(dc);
        break;
    }
  }
  return 0;
}
