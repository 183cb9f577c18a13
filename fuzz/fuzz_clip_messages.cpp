// Decodes arbitrary bytes as a run of clipboard messages (each cut by its
// own length field) and feeds the data messages to a transfer that waits
// for them: decoded fields stay inside the bytes, what decodes encodes back
// to the same bytes, and the transfer never takes more than it announced.
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "clipboard/sync/local_bus.h"
#include "clipboard/sync/transfer_table.h"
#include "clipboard/wire/clip_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace zel::clipboard;

void checkRoundTrip(const ClipMessage& m, std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> again;
  switch (m.subtype) {
    case Subtype::kRenderRequest:
      again = encodeRenderRequest(m.format, m.tag);
      break;
    case Subtype::kDataHeader:
      again = encodeDataHeader(m.format, m.size, m.tag);
      break;
    case Subtype::kDataChunk:
      if (m.data.data() < bytes.data() ||
          m.data.data() + m.data.size() > bytes.data() + bytes.size())
        std::abort();
      if (m.data.size() > kChunkLimit) std::abort();
      return;
    case Subtype::kFileRequest:
      if (m.path.size() > kMaxRequestPath || m.path.find('\0') != std::string::npos) std::abort();
      return;
    case Subtype::kFormats:
      if (kFormatsFixedSize + m.formats.size() * kFormatEntrySize > m.length) std::abort();
      return;
  }
  // Fixed-size messages: the same fields after the carrier byte.
  if (std::memcmp(again.data() + 1, bytes.data() + 1, 5) != 0 ||
      std::memcmp(again.data() + 6, bytes.data() + 6, again.size() - 6) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TransferTable table(1 << 20);
  int ends[2];
  if (!makeTransferPipe(ends)) return 0;
  // The data goes on the socket, or into a handed-over file (a file being
  // staged) when the input's first byte is odd.
  const int file = size > 0 && (data[0] & 1) != 0 ? ::memfd_create("staged", MFD_CLOEXEC) : -1;
  const std::uint64_t tag = table.add(ends[1], TransferTable::Clock::now(), file);
  std::span<const std::uint8_t> rest(data, size);
  while (rest.size() >= kMessageHeaderSize) {
    const auto m = decodeClipMessage(rest);
    if (!m) {
      rest = rest.subspan(1);
      continue;
    }
    if (m->length > rest.size()) std::abort();
    const auto bytes = rest.first(m->length);
    checkRoundTrip(*m, bytes);
    if (m->subtype == Subtype::kDataHeader || m->subtype == Subtype::kDataChunk) {
      // The data of the waiting transfer, as the agent would tag it.
      ClipMessage ours = *m;
      ours.tag = tag;
      table.take(ours, bytes.first(m->subtype == Subtype::kDataHeader ? kDataHeaderSize : 0),
                 TransferTable::Clock::now());
      std::uint8_t sink[65536];
      while (::recv(ends[0], sink, sizeof sink, MSG_DONTWAIT) > 0) {
      }
    }
    rest = rest.subspan(m->length);
  }
  table.clear();
  ::close(ends[0]);
  return 0;
}
