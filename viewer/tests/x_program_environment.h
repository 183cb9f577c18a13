// The environment of a program of the build shown on a test's X server.
#pragma once

#include <string>
#include <vector>

extern char** environ;

namespace zel::viewer::testing {

// The environment of a program on `display`, with the test's own settings.
inline std::vector<std::string> environmentOn(const std::string& display,
                                              const std::vector<std::string>& extra = {}) {
  std::vector<std::string> environment{"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"};
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    if (entry.starts_with("DISPLAY=") || entry.starts_with("QT_QPA_PLATFORM=")) continue;
    // The X keyboard library copies names that are not zero-terminated with
    // strndup, which strict string checks take for an overflow.
    if (entry.starts_with("ASAN_OPTIONS=")) entry += ":strict_string_checks=0";
    environment.push_back(entry);
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

inline std::vector<char*> pointersOf(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace zel::viewer::testing
