/*
 * Decides which local paths the agent may open. offer() replaces the lists of files and folders
 * with those of a decoded file list. open() accepts a path equal to an offered file, or one below
 * an offered folder, which is resolved beneath that folder with openat2; it returns only regular
 * files.
 */
#include "clipboard/sync/offered_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace zel::clipboard {
namespace {

// O_NONBLOCK keeps the open from waiting on a FIFO or device before regularOnly rejects it.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Keeps `fd` only when it is a regular file.
int regularOnly(int fd) {
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void OfferedFiles::offer(std::span<const FileRecord> records) {
  clear();
  for (const FileRecord& r : records) {
    (r.folder() ? folders_ : files_).push_back(r.path);
  }
}

void OfferedFiles::clear() {
  files_.clear();
  folders_.clear();
}

int OfferedFiles::open(std::string_view path) const {
  if (path.empty() || path.find('\0') != std::string_view::npos) return -1;
  const std::string wanted(path);
  if (std::find(files_.begin(), files_.end(), wanted) != files_.end()) {
    return regularOnly(::open(wanted.c_str(), kReadFlags));
  }
  for (const std::string& folder : folders_) {
    // Example: folder "/a/b" accepts "/a/b/c", but not "/a/bc" or "/a/b/" itself.
    if (wanted.size() <= folder.size() + 1 || !wanted.starts_with(folder) ||
        wanted[folder.size()] != '/') {
      continue;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    open_how how{};
    how.flags = uint64_t(kReadFlags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const std::string rest = wanted.substr(folder.size() + 1);
    const int fd = int(::syscall(SYS_openat2, dir, rest.c_str(), &how, sizeof how));
    ::close(dir);
    return regularOnly(fd);
  }
  return -1;
}

}  // namespace zel::clipboard
