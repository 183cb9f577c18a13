#include "clipboard/host/remote_fetch.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "clipboard/sync/local_bus.h"
#include "clipboard/wire/clip_message.h"
#include "platform/system/write_whole.h"

namespace zel::clipboard {

std::optional<std::pair<int, uint32_t>> RemoteFetch::open(uint32_t format, const std::string& path,
                                                          bool file, int into) const {
  int ends[2];
  if (owner_ == 0 || !makeTransferPipe(ends)) return std::nullopt;
  const BusMessage request{file ? BusKind::kFile : BusKind::kRender, format, {}, path};
  // The file goes ahead of the pipe's end, so it is there when the end is.
  const bool sent = (into < 0 || handOverFile(ends[0], into)) &&
                    sendBus(synchroniserEndpoint(owner_), request, ends[1]);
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

bool RemoteFetch::file(const std::string& path, int file) const {
  const auto opened = open(kFormatFileContents, path, true, file);
  if (!opened) return false;
  const int fd = opened->first;
  const uint64_t size = opened->second;
  // The socket carries nothing more and ends with the transfer; data that
  // comes on it all the same (a synchroniser that kept to the socket) is
  // written here. Waiting ends when the file stops growing for too long.
  std::vector<uint8_t> piece(64 * 1024);
  uint64_t onSocket = 0;
  off_t seen = 0;
  bool ok = true;
  while (ok) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, kIdleTimeoutMs);
    if (r < 0 && errno == EINTR) continue;
    struct stat st {};
    if (r == 0) {
      ok = ::fstat(file, &st) == 0 && st.st_size != seen;
      seen = st.st_size;
      continue;
    }
    const long n = r > 0 ? readSome(fd, piece.data(), piece.size(), 0) : -1;
    if (n == 0) break;
    onSocket += uint64_t(std::max(n, 0L));
    ok = n > 0 && onSocket <= size && system::writeWhole(file, std::span(piece).first(size_t(n)));
  }
  ::close(fd);
  struct stat st {};
  return ok && ::fstat(file, &st) == 0 && uint64_t(st.st_size) == size;
}

}  // namespace zel::clipboard
