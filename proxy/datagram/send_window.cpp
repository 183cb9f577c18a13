#include "proxy/datagram/send_window.h"

#include <algorithm>
#include <cstring>

namespace zel::proxy::datagram {

void SendWindow::restart() {
  freeAll();
  next_ = 0;
  recorded_ = kNoSequence;
}

void SendWindow::freeAll() {
  for (Slot& slot : slots_) {
    slot.state = SlotState::kFree;
    slot.length = 0;
  }
}

std::optional<size_t> SendWindow::take() {
  if (freeSlots() < 2) return std::nullopt;
  for (size_t i = 0; i < kSlots; ++i) {
    if (slots_[i].state == SlotState::kFree) {
      slots_[i].state = SlotState::kFilling;
      return i;
    }
  }
  return std::nullopt;
}

std::span<const uint8_t> SendWindow::fill(size_t index, uint8_t ack, uint8_t flags,
                                          std::span<const uint8_t> fragment,
                                          std::span<const uint8_t> signature) {
  Slot& slot = slots_[index];
  const size_t length = kHeaderSize + fragment.size() + signature.size();
  if (slot.state != SlotState::kFilling || length > kMaxDatagram) return {};
  writeDataHeader(slot.bytes.data(), next_, ack, flags);
  if (!fragment.empty())
    std::memcpy(slot.bytes.data() + kHeaderSize, fragment.data(), fragment.size());
  if (!signature.empty()) {
    std::memcpy(slot.bytes.data() + kHeaderSize + fragment.size(), signature.data(),
                signature.size());
  }
  slot.length = length;
  slot.sequence = next_;
  slot.state = SlotState::kInFlight;
  next_ = static_cast<uint8_t>(next_ + 1);
  return std::span<const uint8_t>(slot.bytes.data(), slot.length);
}

bool SendWindow::screened(uint8_t ack) const {
  return ack == 0 || (recorded_ != 0 && ack >= recorded_);
}

size_t SendWindow::acknowledge(uint8_t ack, bool record) {
  size_t freed = 0;
  if (screened(ack)) {
    for (Slot& slot : slots_) {
      const bool sent = slot.state == SlotState::kInFlight || slot.state == SlotState::kResend;
      if (sent && ahead(slot.sequence, ack) <= kCovered) {
        slot.state = SlotState::kFree;
        ++freed;
      }
    }
  }
  if (record) recorded_ = ack;
  return freed;
}

std::vector<size_t> SendWindow::markForResend() {
  std::vector<size_t> order;
  for (size_t i = 0; i < kSlots; ++i) {
    if (slots_[i].state == SlotState::kInFlight || slots_[i].state == SlotState::kResend) {
      slots_[i].state = SlotState::kResend;
      order.push_back(i);
    }
  }
  // Oldest first: the farthest behind the next sequence number, so that a
  // window across the wrap from 255 to 0 still goes out in sending order.
  std::sort(order.begin(), order.end(), [this](size_t a, size_t b) {
    return ahead(slots_[a].sequence, next_) > ahead(slots_[b].sequence, next_);
  });
  return order;
}

std::span<const uint8_t> SendWindow::resend(size_t index, uint8_t ack) {
  Slot& slot = slots_[index];
  if (slot.state != SlotState::kResend) return {};
  slot.bytes[2] = ack;
  slot.state = SlotState::kInFlight;
  return std::span<const uint8_t>(slot.bytes.data(), slot.length);
}

size_t SendWindow::unacknowledged() const {
  return static_cast<size_t>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) {
    return s.state == SlotState::kInFlight || s.state == SlotState::kResend;
  }));
}

size_t SendWindow::freeSlots() const {
  return static_cast<size_t>(std::count_if(
      slots_.begin(), slots_.end(), [](const Slot& s) { return s.state == SlotState::kFree; }));
}

}  // namespace zel::proxy::datagram
