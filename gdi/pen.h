// Pens: what lines and shape outlines are drawn with.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gdi/brush.h"
#include "gdi/color.h"

namespace zel::gdi {

enum class PenStyle {
  Solid = 0,
  Dash = 1,
  Dot = 2,
  DashDot = 3,
  DashDotDot = 4,
  Null = 5,
  InsideFrame = 6,
  UserStyle = 7,
  Alternate = 8,
};

// Pen types of the extended pen-creation call's style word.
inline constexpr uint32_t kPenCosmetic = 0x00000;
inline constexpr uint32_t kPenGeometric = 0x10000;
inline constexpr size_t kMaxUserStyle = 16;

enum class PenEndCap { Round = 0, Square = 1, Flat = 2 };
enum class PenJoin { Round = 0, Bevel = 1, Miter = 2 };

struct Pen {
  PenStyle style = PenStyle::Solid;
  int32_t width = 1;  // geometric pens only; cosmetic pens are one pixel wide
  ColorRef color = 0;
  bool geometric = false;
  PenEndCap endCap = PenEndCap::Round;
  PenJoin join = PenJoin::Round;
  std::shared_ptr<Brush> brush;     // geometric pens
  std::vector<uint32_t> userStyle;  // dash lengths of PenStyle::UserStyle

  // A one-pixel cosmetic pen. Styles above InsideFrame draw solid.
  static std::shared_ptr<Pen> cosmetic(int style, ColorRef color);
  // The pen of the plain pen-creation call: a width of 0 or 1 gives a
  // cosmetic pen; a wider one a geometric pen of a solid brush with round
  // end caps and joins, which draws its dash styles solid. Null for a width
  // below 0.
  static std::shared_ptr<Pen> create(int style, int32_t width, ColorRef color);
  // The pen of the extended pen-creation call. The style word holds the pen
  // type in bits 16..19 (kPenCosmetic or kPenGeometric), the basic style in
  // bits 0..3, the end cap in bits 8..11 and the join in bits 12..15.
  // Cosmetic pens must be one pixel wide with a solid brush and may use the
  // Alternate style; geometric pens take any brush and width (0 counts as 1).
  // A style array (at most kMaxUserStyle entries, not all 0) goes with
  // UserStyle and only with it. Null when a rule is broken.
  static std::shared_ptr<Pen> extended(uint32_t styleWord, int32_t width,
                                       std::shared_ptr<Brush> brush,
                                       std::vector<uint32_t> userStyle = {});
};

}  // namespace zel::gdi
