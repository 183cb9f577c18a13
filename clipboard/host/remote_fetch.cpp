#include "clipboard/host/remote_fetch.h"

#include <unistd.h>

#include "clipboard/sync/local_bus.h"
#include "clipboard/wire/clip_message.h"

namespace zel::clipboard {

std::optional<std::pair<int, uint32_t>> RemoteFetch::open(uint32_t format, const std::string& path,
                                                          bool file) const {
  int ends[2];
  if (owner_ == 0 || !makeTransferPipe(ends)) return std::nullopt;
  const BusMessage request{file ? BusKind::kFile : BusKind::kRender, format, {}, path};
  const bool sent = sendBus(synchroniserEndpoint(owner_), request, ends[1]);
  ::close(ends[1]);
  uint8_t header[kDataHeaderSize];
  const auto m = sent && readExactly(ends[0], header, sizeof header, kIdleTimeoutMs)
                     ? decodeClipMessage(header)
                     : std::nullopt;
  if (!m || m->subtype != Subtype::kDataHeader || (m->size == 0 && !file) || m->size > sizeLimit_ ||
      (file && m->format != kFormatFileContents)) {
    ::close(ends[0]);
    return std::nullopt;
  }
  return std::make_pair(ends[0], m->size);
}

std::optional<QByteArray> RemoteFetch::data(uint32_t format, size_t headroom) const {
  const auto opened = open(format, {}, false);
  if (!opened) return std::nullopt;
  QByteArray bytes(qsizetype(headroom + opened->second), Qt::Uninitialized);
  const bool whole =
      readExactly(opened->first, bytes.data() + headroom, opened->second, kIdleTimeoutMs);
  ::close(opened->first);
  if (!whole) return std::nullopt;
  return bytes;
}

bool RemoteFetch::file(const std::string& path,
                       const std::function<bool(std::span<const uint8_t>)>& sink) const {
  const auto opened = open(kFormatFileContents, path, true);
  if (!opened) return false;
  std::vector<uint8_t> piece(64 * 1024);
  uint64_t left = opened->second;
  bool ok = true;
  while (ok && left > 0) {
    const long n = readSome(opened->first, piece.data(), std::min<uint64_t>(left, piece.size()),
                            kIdleTimeoutMs);
    ok = n > 0 && sink(std::span(piece).first(size_t(n)));
    left -= ok ? uint64_t(n) : 0;
  }
  ::close(opened->first);
  return ok;
}

}  // namespace zel::clipboard
