#include "sessioninfo/message_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace zel::sessinfo {

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// At most `limit` bytes of text, never ending inside a UTF-8 sequence.
std::string_view cutText(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

}  // namespace

bool writeMessageFile(const std::filesystem::path& file, const std::vector<std::string>& texts) {
  if (file.empty() || !file.has_filename()) return false;
  std::filesystem::path temporary = file;
  temporary += ".part-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string content;
  for (const std::string& text : texts) {
    content += cutText(text, kSavedTextLimit);
    content += "\r\n";
  }
  bool written = writeAll(fd, content);
  written = (::close(fd) == 0) && written;
  if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace zel::sessinfo
