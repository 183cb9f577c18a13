/*
 * Appends fragment pieces to a fixed message buffer, restarting on kFirst and dropping a whole
 * message once its size would pass the buffer.
 */
#include "proxy/datagram/reassembly.h"

#include <cstring>

namespace zel::proxy::datagram {

Reassembly::Step Reassembly::add(std::span<const uint8_t> piece, uint8_t flags) {
  const bool last = (flags & flag::kMore) == 0;
  if (flags & flag::kFirst) {
    size_ = 0;
    active_ = true;
    overflowed_ = false;
  }
  if (!active_) return Step::kDropped;
  // The subtraction cannot wrap because size_ never exceeds kMaxMessage, so the sum is never
  // formed.
  if (!overflowed_ && piece.size() > kMaxMessage - size_) {
    overflowed_ = true;
    ++oversized_;
  }
  if (overflowed_) {
    // Later fragments stay dropped until the last one ends the message.
    if (last) active_ = false;
    return Step::kDropped;
  }
  if (!piece.empty()) std::memcpy(buffer_.data() + size_, piece.data(), piece.size());
  size_ += piece.size();
  if (!last) return Step::kPartial;
  active_ = false;
  return Step::kComplete;
}

void Reassembly::clear() {
  size_ = 0;
  active_ = false;
  overflowed_ = false;
}

}  // namespace zel::proxy::datagram
