// Turns the bitmap records of an icon reply into FT_ICON images.
//
// The image area (unpacked first when the reply says it is packed) holds the
// colour and mask records of the first icon, then those of the second, each
// of the byte size the reply gives. An icon is made of its colour bitmap
// (1, 4, 8, 16, 24 or 32 bits per pixel, bottom-up rows padded to 4 bytes)
// and its one-bit mask, where a set bit is transparent. Without a colour
// bitmap the icon is monochrome: the mask record is twice as high, its upper
// half the mask and its lower half the image (set bits white). Sizes of 0
// for both records give no icon; a record that does not fit its own sizes
// gives no icon either.
#pragma once

#include "ftengine/wire/ft_replies.h"
#include "ftengine/zelcopy.h"

namespace zel::ftengine {

// The largest icon side the engine builds.
inline constexpr std::uint32_t FT_ICON_MAX_SIDE = 256;

struct IconPair {
  FT_ICON* first = nullptr;
  FT_ICON* second = nullptr;
};

IconPair buildIcons(const IconReply& reply);
void destroyIcon(FT_ICON* icon);

}  // namespace zel::ftengine
