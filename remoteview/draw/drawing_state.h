// The drawing state that the agent builds up with small orders and the
// drawing orders use: brush slots, the attributes (background mode, mix mode,
// colours) and their copy for line orders, the pens, the extended pens and
// the solid brush of rectangle fills.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "gdi/brush.h"
#include "gdi/color.h"
#include "gdi/device_context.h"
#include "gdi/pen.h"
#include "remoteview/caches/bitmap_caches.h"

namespace zel::remoteview {

inline constexpr int kBrushSlots = 15;
inline constexpr int kExtendedPens = 11;
// The brush or slot number that names no brush (and, as the line brush,
// asks for lines drawn with the line pen).
inline constexpr uint8_t kNoBrush = 255;

struct BrushSlot {
  std::shared_ptr<gdi::Brush> brush;  // null: empty slot
  int32_t style = 0;
  uint32_t colour = 0;
  int32_t hatch = 0;
  // Pattern origin: x in the low nibble, y in the high nibble.
  uint8_t origin = 0;
  // The origin the brush was last selected with.
  gdi::Point lastOrigin;
  // The pattern's picture, counted against the cache budget.
  BudgetedBytes patternBytes;

  void clear();
};

struct DrawingAttributes {
  gdi::BkMode bkMode = gdi::BkMode::Opaque;
  int16_t mixMode = 13;  // the pen's binary raster operation, 1..16
  gdi::ColorRef bkColour = gdi::rgb(255, 255, 255);
  gdi::ColorRef textColour = gdi::rgb(0, 0, 0);
};

struct DrawingState {
  std::array<BrushSlot, kBrushSlots> brushes;
  // Set while an order has a brush selected.
  bool brushSelected = false;

  DrawingAttributes attributes;
  // The attributes as they were when the line brush was chosen (order 122):
  // what horizontal lines and spans draw with.
  DrawingAttributes lineAttributes;
  uint8_t lineBrush = kNoBrush;
  std::shared_ptr<gdi::Pen> linePen;
  std::shared_ptr<gdi::Pen> pen;
  std::array<std::shared_ptr<gdi::Pen>, kExtendedPens> extendedPens;

  // The solid brush of rectangle fills and the colour it was made for.
  std::shared_ptr<gdi::Brush> fillBrush;
  gdi::ColorRef fillColour = 0;
  uint64_t fillBrushesMade = 0;

  // Device contexts for bitmaps of the caches, kept between orders.
  std::vector<std::unique_ptr<gdi::DeviceContext>> spareDcs;
  // What a spare context holds between orders (1 x 1 monochrome).
  const std::shared_ptr<gdi::Surface>& placeholderBitmap();

  std::shared_ptr<gdi::Surface> placeholder_;

  // Deletes every brush and pen (the release of all drawing objects).
  void release();
};

// The raster operation with which a pattern fill draws like a pen of the
// mix mode: values 0 or above 16 count as 13 (copy pen).
uint32_t mixModeRop(int mixMode);

// Sets the text colour, background colour and background mode of `a` in
// `dc`, and the mix mode when `mix` is set.
void applyAttributes(gdi::DeviceContext& dc, const DrawingAttributes& a, bool mix);

// Restores on destruction every attribute and object of a device context
// that drawing orders change.
class SavedDc {
 public:
  explicit SavedDc(gdi::DeviceContext& dc);
  ~SavedDc();
  SavedDc(const SavedDc&) = delete;
  SavedDc& operator=(const SavedDc&) = delete;

 private:
  gdi::DeviceContext& dc_;
  std::shared_ptr<gdi::Brush> brush_;
  std::shared_ptr<gdi::Pen> pen_;
  std::optional<gdi::Rect> clip_;
  gdi::ColorRef text_, bk_;
  gdi::BkMode bkMode_;
  gdi::Rop2 rop2_;
  gdi::FillMode fillMode_;
  gdi::Point brushOrigin_;
  gdi::Point position_;
};

}  // namespace zel::remoteview
