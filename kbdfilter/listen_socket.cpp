/*
 * Finds the control endpoint's listening socket. It is either the first descriptor passed by
 * socket activation or a new sequenced-packet socket bound to a path, whose file gets its owner
 * and mode before listening starts.
 */
#include "kbdfilter/listen_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/options/program_options.h"
#include "platform/system/unix_socket_messages.h"

namespace zel::kbd {
namespace {

constexpr int kFirstPassedDescriptor = 3;
constexpr int kBacklog = 8;

}  // namespace

int inheritedListenSocket() {
  const char* pid = std::getenv("LISTEN_PID");
  const char* count = std::getenv("LISTEN_FDS");
  int fd = -1;
  if (pid != nullptr && count != nullptr) {
    const auto owner = options::parseInteger(pid, 1, INT32_MAX);
    const auto fds = options::parseInteger(count, 1, INT32_MAX);
    // Only the pid is matched: a LISTEN_FDS above 1 still yields just descriptor 3, which is made
    // close-on-exec so the service's children do not inherit it.
    if (owner && fds && *owner == getpid()) {
      fd = kFirstPassedDescriptor;
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  // Removed whether or not they named this process.
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  return fd;
}

int listenAt(const std::string& path, std::optional<gid_t> group) {
  sockaddr_un address{};
  if (path.empty() || !system::unixSocketAddress(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The socket file is made with no access for anybody and opened up to
  // the group only once its owner and group are set.
  const mode_t old = umask(0777);
  struct stat st {};
  // Only an existing socket file is removed; any other file at the path stays and makes bind fail.
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  umask(old);
  // Each step runs only if the one before succeeded, and the group is set before the mode opens
  // the file to it; on any failure the bound file is unlinked and the socket closed.
  const bool ready = bound && (!group || ::chown(path.c_str(), uid_t(-1), *group) == 0) &&
                     ::chmod(path.c_str(), group ? 0660 : 0600) == 0 && ::listen(fd, kBacklog) == 0;
  if (!ready) {
    if (bound) ::unlink(path.c_str());
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace zel::kbd
