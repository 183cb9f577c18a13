// Benchmark of the gdi layer's transfers, each beside its baseline (memcpy
// or memset of the same bytes) measured in the same run: SRCCOPY, a solid
// PATCOPY, the named raster operations and every one of the 256 codes, on a
// full HD 32-bit surface and on 64x64 tiles of it.
//
//   gdi_blit_bench [--quick]
//
// Ratio = baseline time / operation time: 1.0 means as fast as the baseline.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gdi/blit.h"
#include "gdi/device_context.h"
#include "gdi/rop3.h"
#include "gdi_timing.h"

namespace {

using namespace zel::gdi;
using namespace zel::gdi::bench;

struct Setup {
  std::shared_ptr<Display> display = Display::trueColor();
  DeviceContext dst{display}, src{display};
  std::vector<uint8_t> a, b;
  Setup() {
    auto d = Surface::createDevice(*display, 1920, 1080);
    auto s = Surface::createDevice(*display, 1920, 1080);
    std::mt19937 rng(3);
    for (int32_t y = 0; y < 1080; ++y)
      for (int32_t x = 0; x < 1920; ++x)
        s->setRawAt(x, y, rng());
    dst.selectBitmap(d);
    src.selectBitmap(s);
    dst.selectBrush(Brush::solid(rgb(10, 200, 30)));
    a.resize(size_t(1920) * 1080 * 4);
    b.resize(a.size(), 7);
  }
};

// Operations on a w x h rectangle; the baselines copy or set the same bytes:
// one call for the whole surface, one call per row for a tile (its rows are
// not contiguous).
void runSize(Setup& s, int32_t w, int32_t h, double budget, double sweepBudget) {
  const size_t rowBytes = size_t(w) * 4, pitch = 1920 * 4;
  const bool whole = w == 1920;
  const auto baseline = [&s, whole, h, pitch, rowBytes](bool copy) {
    return [&s, copy, whole, h, pitch, rowBytes] {
      if (whole) {
        copy ? (void)std::memcpy(s.a.data(), s.b.data(), s.a.size())
             : (void)std::memset(s.a.data(), 0x5A, s.a.size());
        return;
      }
      for (int32_t y = 0; y < h; ++y) {
        uint8_t* d = s.a.data() + size_t(y + 64) * pitch + 256;
        copy ? (void)std::memcpy(d, s.b.data() + size_t(y + 64) * pitch + 256, rowBytes)
             : (void)std::memset(d, 0x5A, rowBytes);
      }
    };
  };
  const int32_t x0 = whole ? 0 : 64, y0 = whole ? 0 : 64;
  const auto blitOp = [&s, x0, y0, w, h](uint32_t rop) {
    return [&s, x0, y0, w, h, rop] { bitBlt(s.dst, x0, y0, w, h, &s.src, x0, y0, rop); };
  };
  std::vector<Row> rows;
  const auto measure = [&](const std::string& name, const std::function<void()>& op, bool copy,
                           double goal) {
    const auto [t, base] = paired(op, baseline(copy), budget);
    rows.push_back({name, t, base, goal});
  };
  measure("SRCCOPY vs memcpy", blitOp(kSrcCopy), true, 0.8);
  measure(
      "PATCOPY (solid) vs memset", [&] { patBlt(s.dst, x0, y0, w, h, kPatCopy); }, false, 0.8);
  const std::pair<const char*, uint32_t> named[] = {
      {"SRCPAINT", kSrcPaint},   {"SRCAND", kSrcAnd},         {"SRCINVERT", kSrcInvert},
      {"SRCERASE", kSrcErase},   {"NOTSRCCOPY", kNotSrcCopy}, {"NOTSRCERASE", kNotSrcErase},
      {"MERGECOPY", kMergeCopy}, {"MERGEPAINT", kMergePaint}, {"PATPAINT", kPatPaint},
      {"PATINVERT", kPatInvert}, {"DSTINVERT", kDstInvert},   {"BLACKNESS", kBlackness},
      {"WHITENESS", kWhiteness},
  };
  for (const auto& [name, rop] : named)
    measure(std::string(name) + " vs memcpy", blitOp(rop), true, 0.5);
  // The same with a patterned brush (an 8x8 hatch), for information: the
  // goals above are for solid brushes; these are held to the lowest one.
  s.dst.selectBrush(Brush::hatched(int(HatchStyle::DiagonalCross), rgb(10, 200, 30)));
  measure("PATCOPY (hatch) vs memcpy", blitOp(kPatCopy), true, 0.25);
  measure("PATINVERT (hatch) vs memcpy", blitOp(kPatInvert), true, 0.25);
  measure("MERGECOPY (hatch) vs memcpy", blitOp(kMergeCopy), true, 0.25);
  s.dst.selectBrush(Brush::solid(rgb(10, 200, 30)));
  double worst = 1e9;
  std::vector<double> ratios;
  int worstCode = 0;
  for (int code = 0; code < 256; ++code) {
    // A code that looks slow is measured again (up to four more times, the
    // best kept): on a busy machine a short measurement can miss every quiet
    // moment.
    double ratio = 0;
    for (int attempt = 0; attempt < 5 && ratio < 1.0; ++attempt) {
      const auto [t, base] = paired(blitOp(uint32_t(code) << 16), baseline(true), sweepBudget);
      ratio = std::max(ratio, base / t);
    }
    ratios.push_back(ratio);
    if (ratio < worst) {
      worst = ratio;
      worstCode = code;
    }
  }
  // The median: a few codes leave the destination alone and take no time.
  std::sort(ratios.begin(), ratios.end());
  rows.push_back({"all 256 codes, median ratio", 0, ratios[128], 0.25});
  char label[64];
  std::snprintf(label, sizeof label, "slowest code 0x%02X", worstCode);
  rows.push_back({label, 0, worst, 0.25});
  printRows(std::to_string(w) + "x" + std::to_string(h), rows);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const double budget = quick ? 0.02 : 0.2;
  Setup s;
  runSize(s, 1920, 1080, budget * 4, budget / 2);
  runSize(s, 64, 64, budget, budget / 8);
  return 0;
}
