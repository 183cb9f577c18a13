// What an embedded object's attributes ask of the plug-in. Names are
// compared without regard to case, and every attribute is read (the first
// one too). The plug-in starts only the viewer:
//
//   CMDLINE  "zelconsole.exe" or "zelconsole" (any case); nothing else
//   PARAMS   the viewer's -c"TOOL" (at most once) and -aADDRESS (exactly
//            once), each checked as launch_address.h says; nothing else
//   REGKEY, REGVAL  refused: the viewer is found through its App Paths entry
//
// A value longer than 259 characters is refused. Variables in values are
// never expanded.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "launchers/launch_url.h"

namespace zel::launchers::plugin {

inline constexpr size_t kAttributeValueLimit = 259;

struct EmbedAttribute {
  std::string_view name;
  std::string_view value;
};

LaunchParse parseEmbedAttributes(std::span<const EmbedAttribute> attributes);

}  // namespace zel::launchers::plugin
