// Putting a message together from the fragments of in-order data
// datagrams, already unsealed and expanded. A fragment with kFirst starts a
// message, one without kMore ends it. The message is at most 32,768 bytes: a
// message that would pass that is dropped whole, fragment by fragment up to
// its last, and so is a fragment that belongs to no started message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "proxy/datagram/datagram_header.h"

namespace zel::proxy::datagram {

class Reassembly {
 public:
  enum class Step {
    kPartial,   // more fragments follow
    kComplete,  // message() holds the whole message
    kDropped,   // the fragment belongs to no message that can be delivered
  };

  Step add(std::span<const uint8_t> piece, uint8_t flags);
  std::span<const uint8_t> message() const { return {buffer_.data(), size_}; }
  // Forgets the message being put together (a new connection).
  void clear();
  // Messages dropped for their size.
  uint32_t oversized() const { return oversized_; }

 private:
  std::array<uint8_t, kMaxMessage> buffer_{};
  size_t size_ = 0;
  bool active_ = false;
  bool overflowed_ = false;
  uint32_t oversized_ = 0;
};

}  // namespace zel::proxy::datagram
