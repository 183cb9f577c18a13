/*
 * Builds the file records offered for locally copied items: each path is normalised, its name
 * offset fixed once, and the item plus, for a folder, everything found by walking below it is
 * turned into a record by addRecord. Records carry folder or archive attributes, three times
 * converted to file-time units and a size. The shared kMaxListedItems count is checked both in
 * addRecord and in the walk, so the list never grows past it.
 */
#include "clipboard/host/local_file_list.h"

#include <sys/stat.h>

#include "ftengine/wire/ft_file_time.h"

namespace zel::clipboard {
namespace {

constexpr size_t kLongestPath = 0xFFFE;

uint64_t fileTime(const timespec& t) {
  // Adds the sub-second part in 100-nanosecond steps: a tv_nsec of 1,500,000 adds 15000.
  return ftengine::fileTimeOf(t.tv_sec) + uint64_t(t.tv_nsec) / 100;
}

// A copied item is taken as what it points to; below it a symbolic link is
// left out, so that nothing outside the copied folder is offered.
bool addRecord(std::vector<FileRecord>& out, const std::string& path, size_t nameOffset,
               bool copiedItem) {
  struct stat st {};
  // A name offset at or past the end leaves no name: "/" keeps its single slash, gives offset 1 of
  // size 1 and is refused. Links, devices, sockets and pipes fail the type test.
  if (out.size() >= kMaxListedItems || path.size() > kLongestPath || nameOffset >= path.size() ||
      (copiedItem ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0 ||
      (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))) {
    return false;
  }
  FileRecord r;
  r.attributes = S_ISDIR(st.st_mode) ? kAttributeFolder : 0x20;  // folder, or archive
  r.created = fileTime(st.st_ctim);
  r.accessed = fileTime(st.st_atim);
  r.written = fileTime(st.st_mtim);
  // Folders always carry size 0, so only regular files have bytes to fetch.
  r.size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
  r.nameOffset = uint16_t(nameOffset);
  r.path = path;
  out.push_back(std::move(r));
  return true;
}

}  // namespace

std::vector<FileRecord> localFileList(const std::vector<std::filesystem::path>& items) {
  std::vector<FileRecord> out;
  for (const auto& item : items) {
    // lexically_normal keeps a trailing separator ("/a/b/" stays so), which the loop below strips;
    // the root "/" itself is left whole.
    std::string path = item.lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
      path.pop_back();
    const size_t slash = path.rfind('/');
    // The offset is taken from the copied item only and reused for everything below it:
    // "/home/u/docs" gives 8, so "/home/u/docs/x/y" is named "docs/x/y".
    const size_t nameOffset = slash == std::string::npos ? 0 : slash + 1;
    // Only a copied item that became a folder record is walked; a refused item adds nothing and is
    // not walked either.
    if (!addRecord(out, path, nameOffset, true) || !out.back().folder()) continue;
    std::error_code ec;
    // Unreadable folders are passed over; any other error sets ec and ends the walk of this item,
    // keeping what was listed so far.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (out.size() >= kMaxListedItems) break;
      // Refused descendants are dropped silently; the walk carries on with the next entry.
      addRecord(out, it->path().string(), nameOffset, false);
    }
  }
  return out;
}

}  // namespace zel::clipboard
