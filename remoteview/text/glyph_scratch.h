// The scratch bitmaps of glyph text, made when first needed and kept: the
// monochrome bitmap a string's glyphs are gathered in (as wide as the
// surface drawn on, at least as tall as the tallest glyph font), and the
// 32-bit section coverage glyphs are blended in. A section at least as large
// as a string needs is reused; one much larger than needed for more than 20
// strings in a row is made again at the needed size.
#pragma once

#include <cstdint>

#include "gdi/device_context.h"

namespace zel::remoteview {

class ViewSession;

// The monochrome scratch bitmap's context, at least width x height; null
// when it cannot be made.
gdi::DeviceContext* scratchMonochrome(ViewSession& session, int32_t width, int32_t height);

// The section's context, at least width (rounded up to even) x height; null
// when it cannot be made.
gdi::DeviceContext* scratchSection(ViewSession& session, int32_t width, int32_t height);

}  // namespace zel::remoteview
