#include "refagent/ft_agent_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace zel::refagent::ft {

namespace {

constexpr uint64_t kFileTimeEpoch = 116444736000000000ull;  // 1970 in 100-ns units since 1601

int openBeneath(int folder, const char* path, uint64_t flags, uint64_t mode) {
  open_how how{};
  how.flags = flags | O_CLOEXEC;
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, folder, path, &how, sizeof how);
  return fd < 0 ? -errno : static_cast<int>(fd);
}

// The 8.3 form of a name when it has one, upper-cased; empty otherwise.
std::string shortNameOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || base.find('.') != std::string::npos) {
    return "";
  }
  std::string s = base + (ext.empty() ? "" : "." + ext);
  for (char& c : s) {
    if (c == ' ' || static_cast<unsigned char>(c) >= 0x80) return "";
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return s;
}

}  // namespace

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int Fd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

AgentTree::AgentTree(const std::string& root, Personality personality)
    : root_(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), personality_(personality) {}

AgentTree::Place AgentTree::locate(std::string_view path) const {
  Place place;
  const bool windows = personality_ == Personality::Windows;
  if (windows) {
    if (path.empty()) {
      place.drives = true;
      return place;
    }
    if (path.size() >= 2 && path[1] == ':') {
      if (std::toupper(static_cast<unsigned char>(path[0])) != 'C') {
        place.error = kPathNotFound;
        return place;
      }
      path.remove_prefix(2);
    }
  }
  auto separator = [windows](char c) { return c == '/' || (windows && c == '\\'); };
  while (!path.empty()) {
    size_t end = 0;
    while (end < path.size() && !separator(path[end]))
      ++end;
    const std::string_view part = path.substr(0, end);
    path.remove_prefix(std::min(end + 1, path.size()));
    if (part.empty() || part == ".") continue;
    if (part == ".." || (windows && part.find(':') != std::string_view::npos)) {
      place.error = kAccessDenied;
      return place;
    }
    if (!place.relative.empty()) place.relative += '/';
    place.relative += part;
  }
  return place;
}

Fd AgentTree::open(const std::string& relative, int flags, int32_t& error, mode_t mode) const {
  const int fd = openBeneath(root_.get(), relative.empty() ? "." : relative.c_str(),
                             static_cast<uint64_t>(flags), mode);
  if (fd < 0) {
    error = win32Of(-fd);
    return Fd();
  }
  error = 0;
  return Fd(fd);
}

AgentTree::Parent AgentTree::parentOf(const std::string& relative) const {
  Parent parent;
  if (relative.empty()) {
    parent.error = kAccessDenied;  // the root itself has no parent here
    return parent;
  }
  const size_t slash = relative.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : relative.substr(0, slash);
  parent.leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
  parent.fd = open(folder, O_RDONLY | O_DIRECTORY, parent.error);
  if (!parent.fd && parent.error == kFileNotFound) parent.error = kPathNotFound;
  return parent;
}

uint64_t AgentTree::wireTime(const struct timespec& t) const {
  if (personality_ == Personality::UnixTime) return static_cast<uint32_t>(t.tv_sec);
  if (t.tv_sec < 0) return 0;
  return kFileTimeEpoch + static_cast<uint64_t>(t.tv_sec) * 10000000ull +
         static_cast<uint64_t>(t.tv_nsec) / 100;
}

struct timespec AgentTree::timeOfWire(uint64_t wire) const {
  struct timespec t {};
  if (personality_ == Personality::UnixTime) {
    t.tv_sec = static_cast<time_t>(wire & 0xFFFFFFFFu);
    return t;
  }
  if (wire < kFileTimeEpoch) {
    t.tv_nsec = UTIME_OMIT;
    return t;
  }
  t.tv_sec = static_cast<time_t>((wire - kFileTimeEpoch) / 10000000ull);
  t.tv_nsec = static_cast<long>((wire - kFileTimeEpoch) % 10000000ull * 100);
  return t;
}

uint32_t AgentTree::attributesOf(const std::string& name, const struct stat& st) const {
  uint32_t a = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
  if ((st.st_mode & S_IWUSR) == 0) a |= 0x1;
  if (personality_ == Personality::Windows && !name.empty() && name[0] == '.') a |= 0x2;
  return a;
}

Bytes AgentTree::fileEntryOf(const std::string& name, const struct stat& st) const {
  Bytes e(61 + name.size(), 0);
  store32(e, 0, attributesOf(name, st));
  store64(e, 4, wireTime(st.st_ctim));  // the change time stands in for creation
  store64(e, 12, wireTime(st.st_atim));
  store64(e, 20, wireTime(st.st_mtim));
  const uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  store32(e, 28, static_cast<uint32_t>(size >> 32));
  store32(e, 32, static_cast<uint32_t>(size));
  if (personality_ != Personality::Windows) {
    store32(e, 36, S_ISREG(st.st_mode) && (st.st_mode & 0111) ? 1 : 0);
    store32(e, 40, st.st_mode);
  }
  const std::string shortName = shortNameOf(name);
  std::memcpy(e.data() + 44, shortName.data(), std::min<size_t>(shortName.size(), 13));
  store16(e, 58, static_cast<uint16_t>(name.size()));
  std::memcpy(e.data() + 60, name.data(), name.size());
  return e;
}

Bytes AgentTree::fileEntry(int folderFd, const std::string& name) const {
  // Follows a link only where it stays beneath the root; others are left out.
  const int fd = openBeneath(folderFd, name.c_str(), O_PATH, 0);
  if (fd < 0) return {};
  Fd held(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) return {};
  return fileEntryOf(name, st);
}

Bytes AgentTree::driveEntry() const {
  static const std::string kFileSystem = "NTFS";
  Bytes e(58 + kFileSystem.size(), 0);
  e[0] = 'C';
  static const char kLabel[] = "SERVED";
  std::memcpy(e.data() + 1, kLabel, sizeof kLabel - 1);
  struct statvfs vfs {};
  if (fstatvfs(root_.get(), &vfs) == 0) {
    store64(e, 31, static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize);
    store64(e, 39, static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize);
  }
  store32(e, 47, 3);  // fixed
  store32(e, 51, 0);
  store16(e, 55, static_cast<uint16_t>(kFileSystem.size()));
  std::memcpy(e.data() + 57, kFileSystem.data(), kFileSystem.size());
  return e;
}

std::vector<std::string> AgentTree::namesIn(int folderFd) {
  std::vector<std::string> names;
  const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* d = readdir(dir)) {
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) {
      names.emplace_back(d->d_name);
    }
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zel::refagent::ft
