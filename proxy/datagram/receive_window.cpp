#include "proxy/datagram/receive_window.h"

#include <algorithm>
#include <cstring>

namespace zel::proxy::datagram {

void ReceiveWindow::restart() {
  for (Record& record : records_)
    record.inUse = false;
  last_ = kNoSequence;
  duplicateSent_.reset();
  duplicateTick_ = 0;
}

ReceiveWindow::OutOfOrder ReceiveWindow::outOfOrder(std::span<const uint8_t> bytes, uint32_t now) {
  OutOfOrder answer;
  // Only one duplicate acknowledgement per value, unless the first went out
  // a while ago and may have been lost: a peer that lost every
  // acknowledgement must still learn where the receiver stands.
  const bool answered = duplicateSent_ == last_ && now - duplicateTick_ <= kDuplicateAckQuietMs;
  if (!answered) {
    answer.duplicateAck = last_;
    duplicateSent_ = last_;
    duplicateTick_ = now;
  }
  if (bytes.size() < kHeaderSize || bytes.size() > kMaxDatagram) return answer;
  const uint8_t sequence = bytes[1];
  const uint8_t distance = ahead(last_, sequence);
  if (distance < 2 || distance > kKeptAhead) return answer;
  Record* free = nullptr;
  size_t freeCount = 0;
  for (Record& record : records_) {
    if (record.inUse && record.sequence == sequence) return answer;
    if (!record.inUse) {
      ++freeCount;
      if (free == nullptr) free = &record;
    }
  }
  // One record always stays free for the next datagram to arrive.
  if (freeCount < 2) return answer;
  std::memcpy(free->bytes.data(), bytes.data(), bytes.size());
  free->length = bytes.size();
  free->sequence = sequence;
  free->inUse = true;
  answer.kept = true;
  return answer;
}

void ReceiveWindow::inOrder(uint8_t sequence, uint32_t now) {
  last_ = sequence;
  if (duplicateSent_ && (last_ == static_cast<uint8_t>(*duplicateSent_ + 1) ||
                         now - duplicateTick_ > kDuplicateAckQuietMs)) {
    duplicateSent_.reset();
  }
  // A kept datagram the window has reached or passed can never be taken.
  for (Record& record : records_) {
    const uint8_t distance = ahead(last_, record.sequence);
    if (record.inUse && (distance == 0 || distance > kKeptAhead)) record.inUse = false;
  }
}

bool ReceiveWindow::takeNext(std::vector<uint8_t>& out) {
  const uint8_t next = static_cast<uint8_t>(last_ + 1);
  for (Record& record : records_) {
    if (record.inUse && record.sequence == next) {
      out.assign(record.bytes.begin(),
                 record.bytes.begin() + static_cast<ptrdiff_t>(record.length));
      record.inUse = false;
      return true;
    }
  }
  return false;
}

size_t ReceiveWindow::kept() const {
  return static_cast<size_t>(
      std::count_if(records_.begin(), records_.end(), [](const Record& r) { return r.inUse; }));
}

}  // namespace zel::proxy::datagram
