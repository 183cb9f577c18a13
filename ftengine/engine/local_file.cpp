#include "ftengine/engine/local_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "ftengine/wire/ft_file_time.h"

namespace zel::ftengine {

std::int32_t win32ErrorOf(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      return FT_WIN32_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
      return FT_WIN32_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return FT_WIN32_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return 4;  // ERROR_TOO_MANY_OPEN_FILES
    case ENOMEM:
      return 8;  // ERROR_NOT_ENOUGH_MEMORY
    case EXDEV:
      return 17;  // ERROR_NOT_SAME_DEVICE
    case EBUSY:
    case EWOULDBLOCK:
      return FT_WIN32_SHARING_VIOLATION;
    case EEXIST:
      return 80;  // ERROR_FILE_EXISTS
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FT_WIN32_DISK_FULL;
    case ENAMETOOLONG:
      return 206;  // ERROR_FILENAME_EXCED_RANGE
    case ENOTEMPTY:
      return 145;  // ERROR_DIR_NOT_EMPTY
    case EIO:
      return 1117;  // ERROR_IO_DEVICE
    default:
      return 31;  // ERROR_GEN_FAILURE
  }
}

namespace {

std::uint64_t fileTimeOfSpec(const struct timespec& t) {
  return fileTimeOf(t.tv_sec) + static_cast<std::uint64_t>(t.tv_nsec) / 100;
}

struct timespec specOfFileTime(std::uint64_t fileTime) {
  struct timespec t {};
  if (fileTime < FT_FILETIME_UNIX_EPOCH) {
    t.tv_nsec = UTIME_OMIT;
    return t;
  }
  const std::uint64_t since = fileTime - FT_FILETIME_UNIX_EPOCH;
  t.tv_sec = static_cast<time_t>(since / FT_FILETIME_PER_SECOND);
  t.tv_nsec = static_cast<long>((since % FT_FILETIME_PER_SECOND) * 100);
  return t;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string uniqueSuffix() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  std::uint64_t v = random();
  for (int i = 0; i < 8; ++i, v >>= 4)
    s += digits[v & 0xF];
  return s;
}

}  // namespace

std::int32_t openUploadSource(const std::string& path, UploadSource& source) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return win32ErrorOf(errno);
  struct statx st {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return win32ErrorOf(error);
  }
  if (!S_ISREG(st.stx_mode)) {
    ::close(fd);
    return FT_WIN32_ACCESS_DENIED;
  }
  // Reads block from here on; the file was opened without waiting on a FIFO.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  auto spec = [](const struct statx_timestamp& t) {
    return fileTimeOfSpec(timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)});
  };
  source.fd = fd;
  source.size = st.stx_size;
  source.lastAccessTime = spec(st.stx_atime);
  source.lastWriteTime = spec(st.stx_mtime);
  source.creationTime = (st.stx_mask & STATX_BTIME) ? spec(st.stx_btime) : source.lastWriteTime;
  source.attributes = FT_ATTRIBUTE_ARCHIVE;
  if ((st.stx_mode & S_IWUSR) == 0) source.attributes |= FT_ATTRIBUTE_READONLY;
  if (baseName(path).starts_with('.')) source.attributes |= FT_ATTRIBUTE_HIDDEN;
  return 0;
}

DownloadTarget::DownloadTarget(std::string destination) : destination_(std::move(destination)) {
  const std::size_t slash = destination_.rfind('/');
  folder_ = slash == std::string::npos ? "." : destination_.substr(0, slash == 0 ? 1 : slash);
}

DownloadTarget::~DownloadTarget() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !tempName_.empty()) ::unlink(tempName_.c_str());
  if (destinationFd_ >= 0) ::close(destinationFd_);
}

std::int32_t DownloadTarget::prepare() {
  destinationFd_ = ::open(destination_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (destinationFd_ < 0) {
    if (errno != ENOENT && errno != ENOTDIR) return win32ErrorOf(errno);
  } else {
    struct stat st {};
    if (fstat(destinationFd_, &st) != 0) return win32ErrorOf(errno);
    if (!S_ISREG(st.st_mode)) return FT_WIN32_ACCESS_DENIED;
    if (flock(destinationFd_, LOCK_EX | LOCK_NB) != 0) return win32ErrorOf(errno);
  }
  fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ >= 0) return 0;
  // The destination's folder is missing: the path, not the file, is not found.
  if (errno == ENOENT) return FT_WIN32_PATH_NOT_FOUND;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return win32ErrorOf(errno);
  return createNamed();
}

std::int32_t DownloadTarget::createNamed() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = folder_ + "/ZFT" + uniqueSuffix() + ".tmp";
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      tempName_ = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return win32ErrorOf(errno);
  }
  return win32ErrorOf(EEXIST);
}

std::int32_t DownloadTarget::linkUnnamed(std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder_ + "/ZFT" + uniqueSuffix() + ".tmp";
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != EEXIST) return win32ErrorOf(errno);
  }
  return win32ErrorOf(EEXIST);
}

std::int32_t DownloadTarget::commit(std::uint32_t attributes, std::uint64_t lastAccessTime,
                                    std::uint64_t lastWriteTime) {
  if (fd_ < 0) return FT_WIN32_ACCESS_DENIED;
  const struct timespec times[2] = {specOfFileTime(lastAccessTime), specOfFileTime(lastWriteTime)};
  if (futimens(fd_, times) != 0) return win32ErrorOf(errno);
  if (attributes & FT_ATTRIBUTE_READONLY) {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return win32ErrorOf(errno);
    if (fchmod(fd_, st.st_mode & 07555) != 0) return win32ErrorOf(errno);
  }
  if (fdatasync(fd_) != 0) return win32ErrorOf(errno);
  if (tempName_.empty()) {
    std::string name;
    if (const std::int32_t linked = linkUnnamed(name); linked != 0) return linked;
    tempName_ = std::move(name);
  }
  if (::close(fd_) != 0) {
    fd_ = -1;
    return win32ErrorOf(errno);
  }
  fd_ = -1;
  if (::rename(tempName_.c_str(), destination_.c_str()) != 0) return win32ErrorOf(errno);
  committed_ = true;
  return 0;
}

}  // namespace zel::ftengine
