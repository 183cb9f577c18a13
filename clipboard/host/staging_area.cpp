/*
 * Keeps the private staging folder: the constructor makes the cache folder and its namespace
 * sub-folder private and empties it, and only then sets root_, so an empty root_ disables staging.
 * stage checks every name first, then replaces older offers by one new numbered sub-folder and
 * fetches each record into it through stageRecord, working from folder descriptors opened without
 * following links. A failure removes the new sub-folder, and the destructor empties the root.
 */
#include "clipboard/host/staging_area.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "clipboard/sync/clip_log.h"
#include "ftengine/wire/ft_file_time.h"
#include "platform/kernel/object_names.h"

namespace zel::clipboard {
namespace {

// Creates `path` as a private folder of the user, or makes the user's own
// folder of that name private; a link or somebody else's folder is refused.
bool privateFolder(const std::filesystem::path& path) {
  // An existing entry is accepted here and checked through the descriptor below.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // O_NOFOLLOW and O_DIRECTORY refuse a link or a non-folder under that name.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Mode is changed through the descriptor, so the folder checked is the one made private.
  const bool own = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
                   ((st.st_mode & 0077) == 0 || ::fchmod(fd, 0700) == 0);
  ::close(fd);
  return own;
}

std::filesystem::path cacheBase() {
  const char* cache = std::getenv("XDG_CACHE_HOME");  // NOLINT(concurrency-mt-unsafe)
  // Only absolute paths count; a relative value falls through to HOME.
  if (cache != nullptr && cache[0] == '/') return cache;
  const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe)
  if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / ".cache";
  // Empty means no place could be found, and the constructor leaves the area invalid.
  return {};
}

void removeContents(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    // Errors are ignored; whatever cannot be removed stays.
    std::filesystem::remove_all(entry.path(), ec);
  }
}

// Writes one staged item below `top` (a folder descriptor); false when it
// cannot be made.
bool stageRecord(int top, const std::vector<std::string>& parts, const FileRecord& record,
                 const RemoteFetch& fetch) {
  // A copy, so that closing each folder on the way never closes the caller's top descriptor.
  int dir = ::dup(top);
  // Every part except the last is a folder to pass through; a missing or non-folder part ends the
  // walk with dir at -1.
  for (size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
    // Folders on the way are made when the list did not name them first.
    ::mkdirat(dir, parts[i].c_str(), 0700);
    const int next =
        ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    dir = next;
  }
  if (dir < 0) return false;
  const char* name = parts.back().c_str();
  bool ok = false;
  if (record.folder()) {
    ok = ::mkdirat(dir, name, 0700) == 0 || errno == EEXIST;
  } else {
    // O_EXCL makes a name listed twice fail rather than overwrite the first file.
    const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ok = fetch.file(record.path, fd);
      if (const auto written = ftengine::unixSecondsOf(record.written); ok && written) {
        // Only the write time is set, access time left alone, and only after a complete fetch.
        const timespec times[2] = {{0, UTIME_OMIT}, {*written, 0}};
        ::futimens(fd, times);
      }
      ::close(fd);
    }
  }
  ::close(dir);
  return ok;
}

}  // namespace

StagingArea::StagingArea() {
  const auto base = cacheBase();
  if (base.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  const auto zel = base / "zel";
  const auto root =
      zel / ("clipboard-" +
             std::filesystem::path(kernel::detail::namespace_dir_path()).filename().string());
  // root_ stays empty unless both levels are private, so valid() is false.
  if (!privateFolder(zel) || !privateFolder(root)) return;
  removeContents(root);
  root_ = root;
}

StagingArea::~StagingArea() {
  if (!root_.empty()) removeContents(root_);
}

std::vector<std::filesystem::path> StagingArea::stage(std::span<const FileRecord> records,
                                                      const RemoteFetch& fetch) {
  // An empty list stages nothing and keeps older offers.
  if (root_.empty() || records.empty()) return {};
  std::vector<std::vector<std::string>> names;
  for (const FileRecord& r : records) {
    // Every name is checked before anything is removed, so a refused list leaves the previous
    // offer in place.
    auto parts = safeNameParts(r.name());
    if (!parts) {
      clipLog("refused the agent's file list: the name \"%s\" could lead out of its folder",
              std::string(r.name()).c_str());
      return {};
    }
    names.push_back(std::move(*parts));
  }
  removeContents(root_);
  // The counter gives each offer a fresh name: offer-1, offer-2, and so on.
  const auto folder = root_ / ("offer-" + std::to_string(++next_));
  if (::mkdir(folder.c_str(), 0700) != 0) return {};
  const int top = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::vector<std::filesystem::path> items;
  bool ok = top >= 0;
  // Stops at the first record that fails.
  for (size_t i = 0; ok && i < records.size(); ++i) {
    ok = stageRecord(top, names[i], records[i], fetch);
    if (!ok) clipLog("the agent's file \"%s\" could not be fetched", records[i].path.c_str());
    // Only single-part names are copied items; deeper records just fill them in.
    if (ok && names[i].size() == 1) items.push_back(folder / names[i][0]);
  }
  if (top >= 0) ::close(top);
  if (!ok) {
    std::error_code ec;
    // A partly fetched offer is removed whole.
    std::filesystem::remove_all(folder, ec);
    return {};
  }
  return items;
}

}  // namespace zel::clipboard
