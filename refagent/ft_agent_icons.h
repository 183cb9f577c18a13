// The icons the agent's file-transfer server shows for its items: a 32x32
// and a 16x16 icon, each a 4-bit colour bitmap and a 1-bit mask, drawn as a
// folder or a sheet of paper. Names ending in ".mono" get monochrome icons
// (no colour bitmap, a mask of twice the height), names ending in ".noicon"
// none. The image area is run-length packed when that makes it smaller.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "refagent/ft_agent_wire.h"

namespace zel::refagent::ft {

struct IconImages {
  bool packed = false;
  std::array<uint16_t, 4> sizes{};  // colour 1, mask 1, colour 2, mask 2
  Bytes area;
};
IconImages iconsFor(const std::string& name, bool folder);

// The agent's run-length packing of an icon image area.
Bytes packIconArea(const Bytes& area);

}  // namespace zel::refagent::ft
