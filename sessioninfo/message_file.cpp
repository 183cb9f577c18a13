#include "sessioninfo/message_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <span>

#include "platform/system/write_whole.h"
#include "sessioninfo/message_entry.h"

namespace zel::sessinfo {

namespace {

constexpr int kTemporaryNameTries = 64;

// At most `limit` bytes of text, never ending inside a UTF-8 sequence.
std::string_view cutText(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

// A temporary file beside `file` that did not exist before: created with
// O_EXCL and O_NOFOLLOW, so neither a file nor a link planted under a
// predictable name is written through. -1 when none could be made.
int createTemporaryBeside(const std::filesystem::path& file, std::filesystem::path& temporary) {
  std::random_device seed;
  std::mt19937_64 random(static_cast<uint64_t>(seed()) << 32 ^ seed());
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".part-%d-%016llx", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(random()));
    temporary = file;
    temporary += suffix;
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

std::string_view messageKindName(uint32_t flags) {
  switch (iconForFlags(flags)) {
    case MessageIcon::kInformation:
      return "Information";
    case MessageIcon::kWarning:
      return "Warning";
    case MessageIcon::kError:
      return "Error";
    case MessageIcon::kNone:
      break;
  }
  return "Message";
}

std::string savedMessageLine(std::string_view timeOfDay, uint32_t flags, std::string_view text) {
  std::string line(timeOfDay);
  line += " [";
  line += messageKindName(flags);
  line += "] ";
  line += cutText(text, kSavedTextLimit);
  return line;
}

std::string suggestedMessageFileName(std::string_view address, const std::tm& now) {
  std::string name;
  for (const char c : address.substr(0, 80)) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       c == '.' || c == '-' || c == ':';
    name += plain ? c : '_';
  }
  if (name.empty() || name.front() == '.') name.insert(0, "session");
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "_%04d-%02d-%02d_%02d-%02d.txt", now.tm_year + 1900,
                now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min);
  return name + stamp;
}

bool writeMessageFile(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  if (file.empty() || !file.has_filename()) return false;
  // A regular file that is replaced keeps its permission bits; a link in its
  // place is replaced itself, never followed.
  struct stat existing {};
  const bool exists = ::lstat(file.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return false;
  const bool keepMode = exists && S_ISREG(existing.st_mode);
  std::filesystem::path temporary;
  const int fd = createTemporaryBeside(file, temporary);
  if (fd < 0) return false;
  std::string content;
  for (const std::string& line : lines) {
    content += line;
    content += "\r\n";
  }
  bool written = system::writeWhole(
      fd, std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
  if (written && keepMode) written = ::fchmod(fd, existing.st_mode & 07777) == 0;
  written = (::close(fd) == 0) && written;
  if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace zel::sessinfo
