// The sending half of a datagram link: five slots, each holding one data
// datagram from the moment it is filled until the peer acknowledges it, and
// when each unacknowledged datagram is to go again.
//
// A slot is taken only while a second one is free, so at least one slot
// always stays free and at most four datagrams are unacknowledged. An
// acknowledgement A frees every slot whose sequence number is one of A-4 ...
// A (modulo 256), so one lost acknowledgement does not stall the window. A is
// screened against the recorded acknowledgement E: it is applied when it is 0,
// or when E is not 0 and A >= E; the caller says when E becomes A.
//
// Resending. While nothing says a datagram was lost, the window waits the
// first retransmission time (4 s) after it last moved and then sends every
// unacknowledged datagram again in sending order; meanwhile, each time the
// answer time passes without progress (doubled each time), it asks the peer
// with a probe, whose answer carries the peer's last number in order. Once
// the oldest one has been sent again, or the peer's duplicate
// acknowledgement or probe answer shows that it is the gap, the oldest alone
// goes again when it has been unanswered for the answer time: the measured
// round trip and four times its variation, at least the floor, doubled for
// each further copy, and never more than the first retransmission time. A
// lost copy or a lost report thus costs an answer time or two rather than
// another 4 s, and a datagram merely overtaken by a later one is answered
// before its time runs out instead of being sent twice.
//
// Not thread-safe: the link keeps it under its own lock.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "proxy/datagram/datagram_header.h"
#include "proxy/datagram/round_trip.h"

namespace zel::proxy::datagram {

class SendWindow {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  using Duration = Clock::duration;
  static constexpr size_t kSlots = 5;
  static constexpr uint8_t kCovered = 4;  // an acknowledgement covers A-4 ... A
  // The answer time before the first round trip is measured.
  static constexpr Duration kUnmeasured = std::chrono::seconds(1);
  enum class SlotState : uint8_t { kFree, kFilling, kInFlight, kResend };

  struct ResendTimes {
    Duration first = std::chrono::seconds(4);        // the first retransmission time
    Duration floor = std::chrono::milliseconds(50);  // the shortest answer time
  };
  enum class ResendKind : uint8_t {
    kNone,    // nothing unacknowledged
    kWindow,  // every unacknowledged datagram, after the first time
    kOldest,  // the oldest alone, after its answer time
    kProbe,   // a probe, asking the peer what it has
  };
  struct ResendDue {
    ResendKind kind = ResendKind::kNone;
    TimePoint at{};
  };

  // Next sequence 0, recorded acknowledgement 0xFF, every slot free, no
  // round trip measured.
  void restart();
  // Frees every slot; the counters stay.
  void freeAll();

  // The first free slot, marked being filled, when a second one is free too.
  std::optional<size_t> take();
  // Writes the data datagram into a slot taken before: the next sequence
  // number, `ack`, `flags` and the fragment (with its signature when
  // sealed). Marks it in flight, sent at `now`, and moves the sequence on.
  // The datagram to send.
  std::span<const uint8_t> fill(size_t slot, uint8_t ack, uint8_t flags,
                                std::span<const uint8_t> fragment, TimePoint now = Clock::now());

  // Applies an acknowledgement as screened; with `record`, E becomes `ack`
  // afterwards whether it was applied or not. The acknowledgement of a
  // datagram sent once, after the last resend, measures the round trip (an
  // earlier one may have waited at the peer for the gap before it to be
  // filled). The number of slots freed.
  size_t acknowledge(uint8_t ack, bool record, TimePoint now = Clock::now());
  // The peer's duplicate acknowledgement `ack` (applied before): when the
  // oldest unacknowledged datagram is the one after it, it is the gap and
  // goes again after its answer time. True when it is.
  bool reportGap(uint8_t ack);

  // What goes again next, and when.
  ResendDue nextResend(const ResendTimes& times) const;
  struct Resend {
    std::vector<size_t> slots;  // marked for resending, oldest first
    bool probe = false;         // a probe is to go
  };
  // What is due at `now`.
  Resend takeDue(TimePoint now, const ResendTimes& times);
  // Marks every slot in flight for resending; their indices, oldest first.
  std::vector<size_t> markForResend();
  // The datagram of a slot marked for resending with a fresh acknowledgement
  // byte, marked in flight again as sent at `now`; empty when the slot was
  // freed meanwhile.
  std::span<const uint8_t> resend(size_t slot, uint8_t ack, TimePoint now = Clock::now());

  // Slots in flight or marked for resending.
  size_t unacknowledged() const;
  size_t freeSlots() const;
  uint8_t nextSequence() const { return next_; }
  uint8_t recordedAck() const { return recorded_; }
  SlotState state(size_t slot) const { return slots_[slot].state; }
  uint8_t sequence(size_t slot) const { return slots_[slot].sequence; }
  const RoundTrip& roundTrip() const { return roundTrip_; }

 private:
  struct Slot {
    std::array<uint8_t, kMaxDatagram> bytes{};
    size_t length = 0;
    uint8_t sequence = 0;
    SlotState state = SlotState::kFree;
    TimePoint sentAt{};  // the last copy
    uint8_t copies = 0;  // sent so far
    bool gap = false;    // the peer reported it missing
  };
  bool screened(uint8_t ack) const;
  static bool unacknowledged(const Slot& slot);
  // The unacknowledged slot sent first.
  std::optional<size_t> oldest() const;

  std::array<Slot, kSlots> slots_{};
  uint8_t next_ = 0;
  uint8_t recorded_ = kNoSequence;
  RoundTrip roundTrip_;
  TimePoint moved_{};     // a datagram sent, acknowledged or sent again
  TimePoint freed_{};     // an acknowledgement freed a slot
  TimePoint resentAt_{};  // a datagram was sent again
  uint8_t probes_ = 0;    // probes since the window last moved
};

}  // namespace zel::proxy::datagram
