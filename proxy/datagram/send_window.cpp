#include "proxy/datagram/send_window.h"

#include <algorithm>
#include <cstring>

namespace zel::proxy::datagram {

namespace {

// Doublings of the answer time for further copies of one datagram; the first
// retransmission time caps it long before.
constexpr int kMostDoublings = 16;

}  // namespace

void SendWindow::restart() {
  freeAll();
  next_ = 0;
  recorded_ = kNoSequence;
  roundTrip_.restart();
  resentAt_ = {};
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
                                          std::span<const uint8_t> fragment, TimePoint now) {
  Slot& slot = slots_[index];
  const size_t length = kHeaderSize + fragment.size();
  if (slot.state != SlotState::kFilling || length > kMaxDatagram) return {};
  writeDataHeader(slot.bytes.data(), next_, ack, flags);
  if (!fragment.empty())
    std::memcpy(slot.bytes.data() + kHeaderSize, fragment.data(), fragment.size());
  slot.length = length;
  slot.sequence = next_;
  slot.state = SlotState::kInFlight;
  slot.sentAt = now;
  slot.copies = 1;
  slot.gap = false;
  next_ = static_cast<uint8_t>(next_ + 1);
  moved_ = now;
  probes_ = 0;
  return std::span<const uint8_t>(slot.bytes.data(), slot.length);
}

bool SendWindow::screened(uint8_t ack) const {
  return ack == 0 || (recorded_ != 0 && ack >= recorded_);
}

bool SendWindow::unacknowledged(const Slot& slot) {
  return slot.state == SlotState::kInFlight || slot.state == SlotState::kResend;
}

size_t SendWindow::acknowledge(uint8_t ack, bool record, TimePoint now) {
  size_t freed = 0;
  if (screened(ack)) {
    for (Slot& slot : slots_) {
      if (!unacknowledged(slot) || ahead(slot.sequence, ack) > kCovered) continue;
      // Only the datagram the acknowledgement names was answered just now
      // (the ones before it may have had their answers lost), and only if it
      // did not wait at the peer behind a lost one sent again since.
      if (slot.sequence == ack && slot.copies == 1 && slot.sentAt >= resentAt_)
        roundTrip_.sample(now - slot.sentAt);
      slot.state = SlotState::kFree;
      ++freed;
    }
  }
  if (freed > 0) {
    moved_ = freed_ = now;
    probes_ = 0;
  }
  if (record) recorded_ = ack;
  return freed;
}

std::optional<size_t> SendWindow::oldest() const {
  std::optional<size_t> found;
  for (size_t i = 0; i < kSlots; ++i) {
    if (!unacknowledged(slots_[i])) continue;
    // The farthest behind the next sequence number, so that a window across
    // the wrap from 255 to 0 still counts in sending order.
    if (!found || ahead(slots_[i].sequence, next_) > ahead(slots_[*found].sequence, next_))
      found = i;
  }
  return found;
}

bool SendWindow::reportGap(uint8_t ack) {
  std::optional<size_t> first = oldest();
  if (!first || slots_[*first].sequence != static_cast<uint8_t>(ack + 1)) return false;
  slots_[*first].gap = true;
  return true;
}

SendWindow::ResendDue SendWindow::nextResend(const ResendTimes& times) const {
  std::optional<size_t> first = oldest();
  if (!first) return {};
  const Slot& slot = slots_[*first];
  const Duration answer =
      std::min(std::max(roundTrip_.answerTime(kUnmeasured), times.floor), times.first);
  if (slot.copies <= 1 && !slot.gap) {
    Duration probeWait = answer;
    for (int doubling = 0; doubling < std::min<int>(probes_, kMostDoublings); ++doubling)
      probeWait = std::min(probeWait * 2, times.first);
    if (probeWait < times.first) return {ResendKind::kProbe, moved_ + probeWait};
    return {ResendKind::kWindow, moved_ + times.first};
  }
  Duration wait = answer;
  for (int doubling = 2; doubling < std::min<int>(slot.copies, kMostDoublings); ++doubling)
    wait = std::min(wait * 2, times.first);
  // A datagram that has just become the oldest has its time from then: its
  // answer may be on the way right behind the one that freed the slot.
  return {ResendKind::kOldest, std::max(slot.sentAt, freed_) + wait};
}

SendWindow::Resend SendWindow::takeDue(TimePoint now, const ResendTimes& times) {
  const ResendDue due = nextResend(times);
  if (due.kind == ResendKind::kNone || now < due.at) return {};
  Resend resend;
  if (due.kind == ResendKind::kProbe) {
    // Several probes due at once (nobody looked for a while) are one.
    if (now >= moved_ + times.first) return {markForResend(), false};
    ++probes_;
    resend.probe = true;
  } else if (due.kind == ResendKind::kWindow) {
    resend.slots = markForResend();
  } else {
    const size_t first = *oldest();
    slots_[first].state = SlotState::kResend;
    resend.slots.push_back(first);
  }
  return resend;
}

std::vector<size_t> SendWindow::markForResend() {
  std::vector<size_t> order;
  for (size_t i = 0; i < kSlots; ++i) {
    if (unacknowledged(slots_[i])) {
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

std::span<const uint8_t> SendWindow::resend(size_t index, uint8_t ack, TimePoint now) {
  Slot& slot = slots_[index];
  if (slot.state != SlotState::kResend) return {};
  slot.bytes[2] = ack;
  slot.state = SlotState::kInFlight;
  slot.sentAt = now;
  if (slot.copies < UINT8_MAX) ++slot.copies;
  moved_ = resentAt_ = now;
  probes_ = 0;
  return std::span<const uint8_t>(slot.bytes.data(), slot.length);
}

size_t SendWindow::unacknowledged() const {
  return static_cast<size_t>(
      std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return unacknowledged(s); }));
}

size_t SendWindow::freeSlots() const {
  return static_cast<size_t>(std::count_if(
      slots_.begin(), slots_.end(), [](const Slot& s) { return s.state == SlotState::kFree; }));
}

}  // namespace zel::proxy::datagram
