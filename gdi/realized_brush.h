// A brush turned into raw pixel values of one destination surface, aligned to
// the brush origin: the pattern operand of raster operations and fills.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi/device_context.h"

namespace zel::gdi {

class RealizedBrush {
 public:
  // Realises the brush selected in `dc` for the surface selected in `dc`.
  explicit RealizedBrush(const DeviceContext& dc) : RealizedBrush(dc, *dc.brush()) {}
  RealizedBrush(const DeviceContext& dc, const Brush& brush);

  bool hollow() const { return hollow_; }
  bool solid() const { return solid_; }
  uint32_t solidValue() const { return solidValue_; }
  // Set when some pattern pixels must leave the destination alone (the
  // background of a hatch in transparent background mode).
  bool masked() const { return masked_; }

  // Pattern values for n pixels of device row y from x; with `mask`, 1 where
  // the pattern draws.
  void row(int32_t y, int32_t x, int32_t n, uint32_t* out, uint8_t* mask) const;

  // The pattern repeats every width() pixels across and height() rows down:
  // device pixel (x, y) shows pixel phaseOf(x) of pattern row rowOf(y).
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t rowOf(int32_t y) const;
  int32_t phaseOf(int32_t x) const;
  // One pattern row's values, and where it draws (null when it draws
  // everywhere).
  const uint32_t* periodRow(int32_t row) const {
    return pixels_.data() + size_t(row) * size_t(width_);
  }
  const uint8_t* periodDraws(int32_t row) const {
    return draws_.empty() ? nullptr : draws_.data() + size_t(row) * size_t(width_);
  }

 private:
  bool hollow_ = false;
  bool solid_ = false;
  bool masked_ = false;
  uint32_t solidValue_ = 0;
  int32_t width_ = 1, height_ = 1;
  Point origin_{};
  std::vector<uint32_t> pixels_;
  std::vector<uint8_t> draws_;
};

}  // namespace zel::gdi
