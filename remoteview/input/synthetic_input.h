// The marker of input the viewer produces itself (pointer moves that follow
// the agent's pointer, lock keys toggled to mirror the agent's lights): each
// injection is noted before it is made, and the event it brings back is
// recognised and never forwarded. Notes are bounded and expire, so an
// injection whose event never comes cannot swallow later real input.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "gdi/geometry.h"

namespace zel::remoteview::input {

class SyntheticInput {
 public:
  static constexpr size_t kMaxNotes = 16;
  static constexpr uint32_t kLifetimeMs = 1000;

  // Any thread.
  void notePointerMove(gdi::Point screenPoint);
  void noteKey(uint8_t virtualKey, bool release);

  // True (and the note used up) when the event is one that was noted.
  bool takePointerMove(gdi::Point screenPoint);
  bool takeKey(uint8_t virtualKey, bool release);

 private:
  struct Note {
    enum class Kind : uint8_t { Pointer, Key } kind;
    gdi::Point point;
    uint8_t virtualKey = 0;
    bool release = false;
    uint32_t tick = 0;
  };
  void add(Note note);
  template <typename Match>
  bool take(Match&& match);

  std::mutex mutex_;
  std::deque<Note> notes_;
};

}  // namespace zel::remoteview::input
