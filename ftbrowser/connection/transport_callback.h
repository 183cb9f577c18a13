// The engine's transport callback for the library's sessions: the user value
// of a session is its connection, that of a copy its progress counters (or
// none).
#pragma once

#include <atomic>
#include <cstdint>

#include "ftengine/zelcopy.h"

namespace zel::ftbrowser {

// The two byte counters a copy job shows: all its files, the current one.
struct CopyProgress {
  std::atomic<uint64_t> totalBytes{0};
  std::atomic<uint64_t> fileBytes{0};
};

int transportCallback(FT_SESSION* session, int type, void* data, uint32_t length, void* user);

}  // namespace zel::ftbrowser
