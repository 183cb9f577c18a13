// The engine's transport callback for the library's sessions: the user value
// of a session is its connection, that of a copy its progress counters (or
// none).
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "ftengine/zelcopy.h"

namespace zel::ftbrowser {

// The two byte counters a copy job shows: all its files, the current one.
struct CopyProgress {
  std::atomic<uint64_t> totalBytes{0};
  std::atomic<uint64_t> fileBytes{0};
};

// Takes the entries of one listing (FTEnum's user value): the records as
// the engine delivers them; false stops the listing.
class ListingSink {
 public:
  virtual ~ListingSink() = default;
  virtual bool file(std::span<const uint8_t> record) = 0;
  virtual bool drive(std::span<const uint8_t> record) = 0;
};

// Receives the agent's change notifications (the notification identifier),
// on the receive thread; the window installs it. Null: they are ignored.
using ChangeHandler = void (*)(uint32_t notifyId);
void setChangeHandler(ChangeHandler handler);

int transportCallback(FT_SESSION* session, int type, void* data, uint32_t length, void* user);

}  // namespace zel::ftbrowser
