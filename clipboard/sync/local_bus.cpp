/*
 * Implements the local bus between host and synchronisers: datagram endpoints in a private
 * per-namespace folder, small messages of a fixed layout that may carry one descriptor, and stream
 * socket pairs for transfers. A transfer's file descriptor is handed over as one marked byte on
 * the pair, and the read and write helpers wait on non-blocking sockets with poll up to a timeout.
 */
#include "clipboard/sync/local_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/object_names.h"
#include "platform/system/unix_socket_messages.h"
#include "shared/byte_order.h"

namespace zel::clipboard {
namespace {

// The largest datagram sent or read; receive uses a buffer of this size.
constexpr size_t kMaxBusMessage = 4096;
// Buffer size set on each transfer socket's reading or writing side.
constexpr int kTransferBuffer = 128 * 1024;
// The one byte that carries a handed-over file.
constexpr uint8_t kFileMark = 'F';

bool fillAddress(const std::filesystem::path& path, sockaddr_un& address) {
  return system::unixSocketAddress(path.string(), address);
}

std::vector<uint8_t> encode(const BusMessage& m) {
  // Layout: kind byte, format in bytes 1 to 4, format count in bytes 5 and 6, two bytes per
  // format, then the path without terminator; two formats and path "a" take 12 bytes.
  std::vector<uint8_t> out(7 + 2 * m.formats.size());
  out[0] = uint8_t(m.kind);
  shared::storeU32(out.data() + 1, m.format);
  shared::storeU16(out.data() + 5, uint16_t(m.formats.size()));
  for (size_t i = 0; i < m.formats.size(); ++i) {
    shared::storeU16(out.data() + 7 + 2 * i, m.formats[i]);
  }
  out.insert(out.end(), m.path.begin(), m.path.end());
  return out;
}

std::optional<BusMessage> decode(const uint8_t* p, size_t n) {
  // Kinds outside kChanged to kLocalData are refused.
  if (n < 7 || p[0] < uint8_t(BusKind::kChanged) || p[0] > uint8_t(BusKind::kLocalData)) {
    return std::nullopt;
  }
  BusMessage m;
  m.kind = BusKind(p[0]);
  m.format = shared::loadU32(p + 1);
  const size_t count = shared::loadU16(p + 5);
  // The count must fit the bytes received: with 10 bytes at most one format is read.
  if (count > (n - 7) / 2) return std::nullopt;
  for (size_t i = 0; i < count; ++i) {
    m.formats.push_back(shared::loadU16(p + 7 + 2 * i));
  }
  // Whatever follows the formats is the path.
  m.path.assign(reinterpret_cast<const char*>(p + 7 + 2 * count), n - 7 - 2 * count);
  return m;
}

// An interrupted poll is retried with the full timeout again; false on timeout or error.
bool waitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  while (true) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

}  // namespace

std::filesystem::path busDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");  // NOLINT(concurrency-mt-unsafe)
  // XDG_RUNTIME_DIR is used only when absolute, otherwise /tmp.
  const std::filesystem::path base = runtime != nullptr && runtime[0] == '/' ? runtime : "/tmp";
  const std::string space =
      std::filesystem::path(kernel::detail::namespace_dir_path()).filename().string();
  std::filesystem::path directory = base / (space + ".clipboard");
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Somebody else's folder, a link or one others may enter is not used.
  struct stat st {};
  // lstat sees a link itself, so a link at this name is refused rather than followed.
  if (::lstat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 0077) != 0) {
    return {};
  }
  return directory;
}

std::filesystem::path hostEndpoint() {
  const auto dir = busDirectory();
  return dir.empty() ? dir : dir / "host";
}

std::filesystem::path synchroniserEndpoint(uint32_t id) {
  const auto dir = busDirectory();
  return dir.empty() ? dir : dir / ("sync-" + std::to_string(id));
}

// Empty path, an address that does not fit or a failed bind leaves fd_ at -1.
BusEndpoint::BusEndpoint(std::filesystem::path path) : path_(std::move(path)) {
  sockaddr_un address{};
  if (path_.empty() || !fillAddress(path_, address)) return;
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return;
  ::unlink(path_.c_str());  // left by a process that was killed
  // Binding creates the socket file the destructor unlinks.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

BusEndpoint::~BusEndpoint() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
}

// Nullopt when nothing is waiting or reading failed; descriptor is set either way, -1 when none
// came.
std::optional<BusMessage> BusEndpoint::receive(int& descriptor) {
  uint8_t buffer[kMaxBusMessage];
  const system::ReceivedMessage received = system::receiveWithDescriptor(fd_, buffer, MSG_DONTWAIT);
  descriptor = received.descriptor;
  const ssize_t n = received.length;
  if (n < 0) return std::nullopt;
  auto message = decode(buffer, size_t(n));
  if (!message) {
    // Nothing to do with it; whoever waits on the descriptor sees its end.
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    // Kind 0 tells the caller a datagram was read but not understood, distinct from nothing
    // waiting.
    return BusMessage{BusKind(0), 0, {}, {}};
  }
  return message;
}

bool sendBus(const std::filesystem::path& to, const BusMessage& message, int descriptor) {
  sockaddr_un address{};
  if (to.empty() || !fillAddress(to, address)) return false;
  // A fresh unbound socket per message; the receiver cannot answer on it.
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  std::vector<uint8_t> bytes = encode(message);
  // An over-long message is cut to kMaxBusMessage bytes, shortening its path.
  if (bytes.size() > kMaxBusMessage) bytes.resize(kMaxBusMessage);
  // Non-blocking: a full receiver queue makes the send fail instead of waiting.
  const bool sent =
      system::sendWithDescriptor(fd, bytes, descriptor, &address, MSG_DONTWAIT | MSG_NOSIGNAL);
  ::close(fd);
  return sent;
}

bool endpointAlive(const std::filesystem::path& endpoint) {
  sockaddr_un address{};
  if (endpoint.empty() || !fillAddress(endpoint, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // cannot tell: keep it
  // Connecting a datagram socket succeeds only when a socket is bound at that path.
  const bool alive = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return alive;
}

bool makeTransferPipe(int ends[2]) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  // End 0 is the reading end, end 1 the writing one; both are made non-blocking.
  for (int i = 0; i < 2; ++i) {
    ::setsockopt(ends[i], SOL_SOCKET, i == 0 ? SO_RCVBUF : SO_SNDBUF, &kTransferBuffer,
                 sizeof kTransferBuffer);
    ::fcntl(ends[i], F_SETFL, ::fcntl(ends[i], F_GETFL) | O_NONBLOCK);
  }
  return true;
}

bool handOverFile(int end, int file) {
  const uint8_t mark[1] = {kFileMark};
  // The descriptor rides on the single kFileMark byte, which takeHandedFile checks.
  return system::sendWithDescriptor(end, mark, file, nullptr, MSG_DONTWAIT | MSG_NOSIGNAL);
}

int takeHandedFile(int end) {
  uint8_t mark[1] = {};
  const system::ReceivedMessage received = system::receiveWithDescriptor(end, mark, MSG_DONTWAIT);
  struct stat st {};
  const int file = received.descriptor;
  // No descriptor means nothing to take, whatever the byte was.
  if (file < 0) return -1;
  const int mode = ::fcntl(file, F_GETFL);
  // Accepts only exactly the mark byte with a regular file opened for writing; anything else is
  // closed.
  if (received.length != 1 || mark[0] != kFileMark || ::fstat(file, &st) != 0 ||
      !S_ISREG(st.st_mode) || mode < 0 || (mode & O_ACCMODE) == O_RDONLY) {
    ::close(file);
    return -1;
  }
  return file;
}

bool writeAll(int fd, const void* data, size_t size, int timeoutMs) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      size -= size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Each stall may wait up to the full timeout, so a slow but steady reader never fails.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, timeoutMs)) {
      continue;
    }
    // A zero-byte send or any other error ends the write as a failure.
    return false;
  }
  return true;
}

long readSome(int fd, void* data, size_t size, int timeoutMs) {
  while (true) {
    const ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
    // Zero means the peer closed the stream.
    if (n >= 0) return long(n);
    if (errno == EINTR) continue;
    // With a timeout of 0 poll does not wait, so an empty socket gives -1 at once.
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLIN, timeoutMs)) continue;
    return -1;
  }
}

bool readExactly(int fd, void* data, size_t size, int timeoutMs) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    const long n = readSome(fd, p, size, timeoutMs);
    // An end of stream before all bytes came counts as failure.
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace zel::clipboard
