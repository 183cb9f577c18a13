// The sending half of a datagram link: five slots, each holding one data
// datagram from the moment it is filled until the peer acknowledges it.
//
// A slot is taken only while a second one is free, so at least one slot
// always stays free and at most four datagrams are unacknowledged. An
// acknowledgement A frees every slot whose sequence number is one of A-4 ...
// A (modulo 256), so one lost acknowledgement does not stall the window. A is
// screened against the recorded acknowledgement E: it is applied when it is 0,
// or when E is not 0 and A >= E; the caller says when E becomes A.
//
// Not thread-safe: the link keeps it under its own lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "proxy/datagram/datagram_header.h"

namespace zel::proxy::datagram {

class SendWindow {
 public:
  static constexpr size_t kSlots = 5;
  static constexpr uint8_t kCovered = 4;  // an acknowledgement covers A-4 ... A
  enum class SlotState : uint8_t { kFree, kFilling, kInFlight, kResend };

  // Next sequence 0, recorded acknowledgement 0xFF, every slot free.
  void restart();
  // Frees every slot; the counters stay.
  void freeAll();

  // The first free slot, marked being filled, when a second one is free too.
  std::optional<size_t> take();
  // Writes the data datagram into a slot taken before: the next sequence
  // number, `ack`, `flags`, the fragment and the signature. Marks it in
  // flight and moves the sequence on. The datagram to send.
  std::span<const uint8_t> fill(size_t slot, uint8_t ack, uint8_t flags,
                                std::span<const uint8_t> fragment,
                                std::span<const uint8_t> signature = {});

  // Applies an acknowledgement as screened; with `record`, E becomes `ack`
  // afterwards whether it was applied or not. The number of slots freed.
  size_t acknowledge(uint8_t ack, bool record);

  // Marks every slot in flight for resending; their indices, oldest first.
  std::vector<size_t> markForResend();
  // The datagram of a slot marked for resending with a fresh acknowledgement
  // byte, marked in flight again; empty when the slot was freed meanwhile.
  std::span<const uint8_t> resend(size_t slot, uint8_t ack);

  // Slots in flight or marked for resending.
  size_t unacknowledged() const;
  size_t freeSlots() const;
  uint8_t nextSequence() const { return next_; }
  uint8_t recordedAck() const { return recorded_; }
  SlotState state(size_t slot) const { return slots_[slot].state; }
  uint8_t sequence(size_t slot) const { return slots_[slot].sequence; }

 private:
  struct Slot {
    std::array<uint8_t, kMaxDatagram> bytes{};
    size_t length = 0;
    uint8_t sequence = 0;
    SlotState state = SlotState::kFree;
  };
  bool screened(uint8_t ack) const;

  std::array<Slot, kSlots> slots_{};
  uint8_t next_ = 0;
  uint8_t recorded_ = kNoSequence;
};

}  // namespace zel::proxy::datagram
