#include "viewer/save_log_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace zel::viewer {

std::string clockTextForLogName(int hour, int minute) {
  const bool afternoon = hour >= 13 && hour <= 23;
  char text[32];
  std::snprintf(text, sizeof text, "%d_%d%c", afternoon ? hour - 12 : hour, minute,
                afternoon ? 'P' : 'A');
  return text;
}

std::string sessionLogFileName(std::string_view saveLogPath, std::string_view firstAddress,
                               std::string_view startTimeText, std::string_view clockText) {
  // Directory (with its separator), file name and extension (from the last
  // dot of the last component).
  const size_t slash = saveLogPath.find_last_of('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view directory = saveLogPath.substr(0, nameStart);
  std::string_view name = saveLogPath.substr(nameStart);
  std::string_view extension;
  if (const size_t dot = name.find_last_of('.'); dot != std::string_view::npos) {
    extension = name.substr(dot);
    name = name.substr(0, dot);
  }

  std::string fileName(name);
  if (fileName.empty()) {
    // An address never names another folder.
    std::string address(firstAddress);
    std::replace(address.begin(), address.end(), '/', '_');
    fileName = address + "_" + std::string(startTimeText.empty() ? clockText : startTimeText);
  }
  std::string result(directory);
  result += fileName;
  result += extension.empty() ? kSessionLogExtension : extension;
  return result;
}

std::optional<std::string> createUniqueFile(const std::string& wanted) {
  // The extension starts at the last dot of the file name, not of a folder.
  const size_t slash = wanted.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = wanted.find_last_of('.');
  if (dot == std::string::npos || dot <= nameStart) dot = wanted.size();
  const std::string stem = wanted.substr(0, dot);
  const std::string extension = wanted.substr(dot);
  constexpr int kMaxTries = 10000;
  for (int n = 1; n <= kMaxTries; ++n) {
    const std::string name = n == 1 ? wanted : stem + "-" + std::to_string(n) + extension;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> createSessionLogFile(std::string_view saveLogPath,
                                                std::string_view firstAddress,
                                                std::string_view startTimeText,
                                                const std::tm& now) {
  return createUniqueFile(sessionLogFileName(saveLogPath, firstAddress, startTimeText,
                                             clockTextForLogName(now.tm_hour, now.tm_min)));
}

}  // namespace zel::viewer
