#include "viewer/save_log_name.h"

#include <algorithm>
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

}  // namespace zel::viewer
