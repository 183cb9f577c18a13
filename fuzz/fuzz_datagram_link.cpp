// Feeds arbitrary bytes to the receiving half of the datagram link as a run
// of datagrams (each a length byte, then that many bytes, then a byte that
// moves the clock on), the way its view thread takes them: the header check,
// the receive records with their duplicate acknowledgements, expansion of
// compressed fragments and the reassembly. Checks that no message passes
// 32,768 bytes, that at most four datagrams are kept, and that the send
// window applies whatever acknowledgements, gap reports and resend times
// come without freeing more than it holds.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "proxy/datagram/datagram_header.h"
#include "proxy/datagram/reassembly.h"
#include "proxy/datagram/receive_window.h"
#include "proxy/datagram/send_window.h"
#include "shared/rle_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace zel::proxy::datagram;

SendWindow::TimePoint at(uint32_t now) {
  return SendWindow::TimePoint(std::chrono::milliseconds(now));
}

void takeInOrder(const Datagram& datagram, ReceiveWindow& receive, Reassembly& reassembly,
                 SendWindow& send, std::vector<uint8_t>& expanded, uint32_t now) {
  receive.inOrder(datagram.header.sequence, now);
  send.acknowledge(datagram.header.ack, true, at(now));
  std::span<const uint8_t> piece = datagram.fragment;
  if (datagram.header.flags & flag::kCompressed) {
    zel::shared::decodeRle(piece, expanded);
    piece = expanded;
  }
  if (reassembly.add(piece, datagram.header.flags) == Reassembly::Step::kComplete &&
      reassembly.message().size() > kMaxMessage) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ReceiveWindow receive;
  static Reassembly reassembly;
  static SendWindow send;
  receive.restart();
  reassembly.clear();
  send.restart();
  std::vector<uint8_t> expanded;
  std::vector<uint8_t> held;
  const std::vector<uint8_t> fragment(100, 0x5A);
  uint32_t now = 0;
  std::span<const uint8_t> input(data, size);
  while (!input.empty()) {
    // Keep the window busy so acknowledgements have slots to free.
    while (std::optional<size_t> slot = send.take())
      send.fill(*slot, receive.lastInOrder(), flag::kFirst, fragment, at(now));
    const size_t length = std::min<size_t>(input[0] * 3u, input.size() - 1);
    std::span<const uint8_t> bytes = input.subspan(1, length);
    input = input.subspan(1 + length);
    if (!input.empty()) {
      now += input[0] * 10u;
      input = input.subspan(1);
    }
    std::optional<Datagram> datagram = decodeDatagram(bytes);
    if (!datagram) continue;
    if (datagram->fragment.data() != nullptr &&
        (datagram->fragment.data() < bytes.data() ||
         datagram->fragment.data() + datagram->fragment.size() > bytes.data() + bytes.size())) {
      std::abort();
    }
    const size_t before = send.unacknowledged();
    switch (datagram->header.type) {
      case type::kData:
        if (!receive.isNext(datagram->header.sequence)) {
          receive.outOfOrder(bytes, now);
          break;
        }
        takeInOrder(*datagram, receive, reassembly, send, expanded, now);
        while (receive.takeNext(held)) {
          std::optional<Datagram> next = decodeDatagram(held);
          if (!next) std::abort();  // only checked datagrams are kept
          takeInOrder(*next, receive, reassembly, send, expanded, now);
        }
        break;
      case type::kAck:
        send.acknowledge(datagram->header.ack, true, at(now));
        break;
      case type::kProbeAnswer:
        send.acknowledge(datagram->header.ack, true, at(now));
        send.reportGap(datagram->header.ack);
        break;
      case type::kDuplicateAck:
        send.acknowledge(datagram->header.ack, false, at(now));
        send.reportGap(datagram->header.ack);
        break;
      default:
        send.acknowledge(datagram->header.ack, false, at(now));
        break;
    }
    for (size_t slot : send.takeDue(at(now), SendWindow::ResendTimes{}).slots) {
      if (send.resend(slot, receive.lastInOrder(), at(now)).empty()) std::abort();
    }
    if (receive.kept() > 4 || send.unacknowledged() > 4 || send.unacknowledged() > before + 4) {
      std::abort();
    }
  }
  return 0;
}
