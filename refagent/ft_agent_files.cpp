#include "refagent/ft_agent_files.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace zel::refagent::ft {

namespace {

constexpr int kMaxDepth = 64;

int32_t statPlace(const AgentTree& tree, const std::string& relative, struct stat& st) {
  int32_t error = 0;
  Fd fd = tree.open(relative, O_PATH, error);
  if (!fd) return error;
  return fstat(fd.get(), &st) == 0 ? 0 : win32Of(errno);
}

std::string leafOf(const std::string& relative) {
  const size_t slash = relative.rfind('/');
  return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// Calls visit(folderFd, name, st, path) for everything below folder, depth
// first, without following links.
template <class Visit>
int32_t walk(int folderFd, const std::string& path, int depth, Visit&& visit) {
  if (depth > kMaxDepth) return kPathNotFound;
  for (const std::string& name : AgentTree::namesIn(folderFd)) {
    struct stat st {};
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string child = path.empty() ? name : path + "/" + name;
    if (const int32_t r = visit(folderFd, name, st, child); r != 0) return r;
    if (S_ISDIR(st.st_mode)) {
      Fd sub(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub) continue;
      if (const int32_t r = walk(sub.get(), child, depth + 1, visit); r != 0) return r;
    }
  }
  return 0;
}

int32_t removeTree(int folderFd, const std::string& name, int depth) {
  if (depth > kMaxDepth) return kAccessDenied;
  Fd sub(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!sub) return win32Of(errno);
  for (const std::string& child : AgentTree::namesIn(sub.get())) {
    struct stat st {};
    if (fstatat(sub.get(), child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return win32Of(errno);
    const int32_t r = S_ISDIR(st.st_mode)
                          ? removeTree(sub.get(), child, depth + 1)
                          : (unlinkat(sub.get(), child.c_str(), 0) == 0 ? 0 : win32Of(errno));
    if (r != 0) return r;
  }
  return unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : win32Of(errno);
}

int32_t copyFileAt(int fromFolder, const std::string& fromName, int toFolder,
                   const std::string& toName, bool failIfExists) {
  Fd in(::openat(fromFolder, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in) return win32Of(errno);
  struct stat st {};
  if (fstat(in.get(), &st) != 0) return win32Of(errno);
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
  Fd out(::openat(toFolder, toName.c_str(), flags, st.st_mode & 07777));
  if (!out) return errno == EEXIST ? kFileExists : win32Of(errno);
  uint8_t buffer[65536];
  while (true) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return win32Of(errno);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return win32Of(w < 0 ? errno : ENOSPC);
      done += w;
    }
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(out.get(), times);
  return 0;
}

int32_t copyTree(int fromFolder, const std::string& fromName, int toFolder,
                 const std::string& toName, bool failIfExists, int depth) {
  if (depth > kMaxDepth) return kAccessDenied;
  struct stat st {};
  if (fstatat(fromFolder, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return win32Of(errno);
  if (!S_ISDIR(st.st_mode)) {
    if (!S_ISREG(st.st_mode)) return 0;  // links and devices are not copied
    return copyFileAt(fromFolder, fromName, toFolder, toName, failIfExists);
  }
  if (mkdirat(toFolder, toName.c_str(), st.st_mode & 07777) != 0 && errno != EEXIST) {
    return win32Of(errno);
  }
  Fd from(::openat(fromFolder, fromName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  Fd to(::openat(toFolder, toName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!from || !to) return win32Of(errno);
  for (const std::string& child : AgentTree::namesIn(from.get())) {
    const int32_t r = copyTree(from.get(), child, to.get(), child, failIfExists, depth + 1);
    if (r != 0) return r;
  }
  return 0;
}

}  // namespace

int32_t listEntries(const AgentTree& tree, const AgentTree::Place& place, int32_t mode,
                    std::vector<Bytes>& entries) {
  if (place.error != 0) return place.error;
  if (place.drives) {
    entries.push_back(tree.driveEntry());
    return 0;
  }
  if (mode == kListThisFile || mode == kListThisFolder) {
    struct stat st {};
    if (const int32_t r = statPlace(tree, place.relative, st); r != 0) return r;
    const bool folder = S_ISDIR(st.st_mode);
    if (folder != (mode == kListThisFolder)) {
      return mode == kListThisFolder ? kPathNotFound : kFileNotFound;
    }
    entries.push_back(tree.fileEntryOf(leafOf(place.relative), st));
    return 0;
  }
  int32_t error = 0;
  Fd folder = tree.open(place.relative, O_RDONLY | O_DIRECTORY, error);
  if (!folder) return error == kFileNotFound ? kPathNotFound : error;
  for (const std::string& name : AgentTree::namesIn(folder.get())) {
    Bytes entry = tree.fileEntry(folder.get(), name);
    if (entry.empty()) continue;
    const bool isFolder = load32(entry, 0) & 0x10;
    if ((mode == kListFolders && !isFolder) || (mode == kListFiles && isFolder)) continue;
    entries.push_back(std::move(entry));
  }
  return 0;
}

int32_t findEntries(const AgentTree& tree, const std::string& pattern,
                    std::vector<Bytes>& entries) {
  int32_t error = 0;
  Fd root = tree.open("", O_RDONLY | O_DIRECTORY, error);
  if (!root) return error;
  const char separator = tree.personality() == Personality::Windows ? '\\' : '/';
  return walk(root.get(), "", 0,
              [&](int, const std::string& name, const struct stat& st, const std::string& path) {
                if (fnmatch(pattern.c_str(), name.c_str(), 0) != 0) return 0;
                std::string wireName = path;
                for (char& c : wireName) {
                  if (c == '/') c = separator;
                }
                entries.push_back(tree.fileEntryOf(wireName, st));
                return 0;
              });
}

int32_t measureFolder(const AgentTree& tree, const std::string& relative, FolderFigures& figures) {
  int32_t error = 0;
  Fd folder = tree.open(relative, O_RDONLY | O_DIRECTORY, error);
  if (!folder) return error == kFileNotFound ? kPathNotFound : error;
  return walk(folder.get(), "", 0,
              [&](int, const std::string&, const struct stat& st, const std::string&) {
                if (S_ISDIR(st.st_mode)) {
                  ++figures.folders;
                } else if (S_ISREG(st.st_mode)) {
                  ++figures.files;
                  figures.bytes += static_cast<uint64_t>(st.st_size);
                }
                return 0;
              });
}

int32_t deletePath(const AgentTree& tree, const std::string& relative, int32_t option) {
  AgentTree::Parent parent = tree.parentOf(relative);
  if (!parent.fd) return parent.error;
  struct stat st {};
  if (fstatat(parent.fd.get(), parent.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return win32Of(errno);
  }
  if (!S_ISDIR(st.st_mode)) {
    return unlinkat(parent.fd.get(), parent.leaf.c_str(), 0) == 0 ? 0 : win32Of(errno);
  }
  if (option & 1) return removeTree(parent.fd.get(), parent.leaf, 0);
  return unlinkat(parent.fd.get(), parent.leaf.c_str(), AT_REMOVEDIR) == 0 ? 0 : win32Of(errno);
}

int32_t renamePath(const AgentTree& tree, const std::string& from, const std::string& to) {
  AgentTree::Parent a = tree.parentOf(from);
  if (!a.fd) return a.error;
  AgentTree::Parent b = tree.parentOf(to);
  if (!b.fd) return b.error;
  if (renameat2(a.fd.get(), a.leaf.c_str(), b.fd.get(), b.leaf.c_str(), RENAME_NOREPLACE) != 0) {
    return win32Of(errno);
  }
  return 0;
}

int32_t makeFolder(const AgentTree& tree, const std::string& relative) {
  AgentTree::Parent parent = tree.parentOf(relative);
  if (!parent.fd) return parent.error;
  return mkdirat(parent.fd.get(), parent.leaf.c_str(), 0777) == 0 ? 0 : win32Of(errno);
}

int32_t copyPath(const AgentTree& tree, const std::string& from, const std::string& to,
                 int32_t option) {
  AgentTree::Parent a = tree.parentOf(from);
  if (!a.fd) return a.error;
  AgentTree::Parent b = tree.parentOf(to);
  if (!b.fd) return b.error;
  return copyTree(a.fd.get(), a.leaf, b.fd.get(), b.leaf, option == 1, 0);
}

int32_t pathAttributes(const AgentTree& tree, const std::string& relative, int32_t mode,
                       uint32_t& value) {
  int32_t error = 0;
  Fd fd = tree.open(relative, O_PATH, error);
  if (!fd) return error;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return win32Of(errno);
  if (mode == 1) {
    const mode_t changed = (value & 0x1) ? (st.st_mode & ~mode_t{0222}) : (st.st_mode | S_IWUSR);
    // Through the descriptor, so the change lands on what was resolved
    // beneath the root.
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    if (fchmodat(AT_FDCWD, self.c_str(), changed & 07777, 0) != 0) return win32Of(errno);
    if (fstat(fd.get(), &st) != 0) return win32Of(errno);
  }
  value = tree.attributesOf(leafOf(relative), st);
  return 0;
}

}  // namespace zel::refagent::ft
