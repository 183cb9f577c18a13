/*
 * Notes injections in a mutex-guarded deque, in time order. take drops notes older than
 * kLifetimeMs from the front, then consumes the first note that matches.
 */
#include "remoteview/input/synthetic_input.h"

#include "platform/system/tick_count.h"

namespace zel::remoteview::input {

void SyntheticInput::add(Note note) {
  note.tick = system::tickCount();
  std::lock_guard lock(mutex_);
  // At kMaxNotes (16) the oldest note makes room, so a 17th injection evicts the first.
  if (notes_.size() >= kMaxNotes) notes_.pop_front();
  notes_.push_back(note);
}

template <typename Match>
bool SyntheticInput::take(Match&& match) {
  const uint32_t now = system::tickCount();
  std::lock_guard lock(mutex_);
  // Unsigned subtraction keeps the elapsed time right when the tick count wraps around.
  while (!notes_.empty() && now - notes_.front().tick > kLifetimeMs)
    notes_.pop_front();
  for (auto it = notes_.begin(); it != notes_.end(); ++it) {
    if (match(*it)) {
      // Only one note is used per event, so two equal injections need two events.
      notes_.erase(it);
      return true;
    }
  }
  return false;
}

void SyntheticInput::notePointerMove(gdi::Point screenPoint) {
  add(Note{Note::Kind::Pointer, screenPoint});
}

void SyntheticInput::noteKey(uint8_t virtualKey, bool release) {
  add(Note{Note::Kind::Key, {}, virtualKey, release});
}

bool SyntheticInput::takePointerMove(gdi::Point screenPoint) {
  return take(
      [&](const Note& n) { return n.kind == Note::Kind::Pointer && n.point == screenPoint; });
}

bool SyntheticInput::takeKey(uint8_t virtualKey, bool release) {
  return take([&](const Note& n) {
    return n.kind == Note::Kind::Key && n.virtualKey == virtualKey && n.release == release;
  });
}

}  // namespace zel::remoteview::input
