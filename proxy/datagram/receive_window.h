// The receiving half of a datagram link: the last sequence number received
// in order, five receive records for data datagrams that arrive ahead of
// order, and the record of the last duplicate acknowledgement sent.
//
// A data datagram out of order is answered with a duplicate acknowledgement
// carrying the last in-order number, unless one with that value went out
// less than 1,000 ms before; it is kept when it is one of the next four after
// the last in-order one, no record holds its number yet and a record stays
// free. A kept datagram is handed out once every one before it has come.
//
// Not thread-safe: the link's receiving thread alone uses it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "proxy/datagram/datagram_header.h"

namespace zel::proxy::datagram {

class ReceiveWindow {
 public:
  static constexpr size_t kRecords = 5;
  static constexpr uint8_t kKeptAhead = 4;  // last+2 ... last+4 are kept
  static constexpr uint32_t kDuplicateAckQuietMs = 1000;

  // Last in order 0xFF, no datagram kept, no duplicate acknowledgement sent.
  void restart();

  uint8_t lastInOrder() const { return last_; }
  bool isNext(uint8_t sequence) const { return sequence == static_cast<uint8_t>(last_ + 1); }

  struct OutOfOrder {
    std::optional<uint8_t> duplicateAck;  // to send
    bool kept = false;
  };
  // A data datagram (`bytes`, header included) whose number is not the next
  // one, at time `now` (milliseconds).
  OutOfOrder outOfOrder(std::span<const uint8_t> bytes, uint32_t now);

  // The data datagram `sequence` came in order: it becomes the last.
  void inOrder(uint8_t sequence, uint32_t now);

  // Moves the kept datagram that is next in order into `out`; false when no
  // record holds it.
  bool takeNext(std::vector<uint8_t>& out);

  size_t kept() const;

 private:
  struct Record {
    std::array<uint8_t, kMaxDatagram> bytes{};
    size_t length = 0;
    uint8_t sequence = 0;
    bool inUse = false;
  };

  std::array<Record, kRecords> records_{};
  uint8_t last_ = kNoSequence;
  std::optional<uint8_t> duplicateSent_;
  uint32_t duplicateTick_ = 0;
};

}  // namespace zel::proxy::datagram
