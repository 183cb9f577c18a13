// Where zellink finds the files it loads by name besides its own: the core
// service library and the agent code overlays. They lie beside the library;
// tests may name another directory in ZEL_LINK_COMPANION_DIR (shipped
// installations never set it).
#pragma once

#include <filesystem>

namespace zel::transport {

std::filesystem::path companionDirectory();

}  // namespace zel::transport
