#include "viewer/recent_list.h"

#include <algorithm>
#include <cctype>

#include "platform/registry/registry.h"

namespace zel::viewer {

namespace {

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void addRecentEntry(std::vector<std::string>& list, std::string_view text) {
  auto found =
      std::find_if(list.begin(), list.end(), [&](const auto& e) { return equalNoCase(e, text); });
  if (found != list.end()) {
    list.erase(found);
  } else if (list.size() >= kRecentListLimit) {
    list.resize(kRecentListLimit - 1);
  }
  list.insert(list.begin(), std::string(text));
}

std::vector<std::string> loadRecentList(std::string_view keyPath, std::string_view name) {
  return registry::readMultiText(registry::Hive::kLocalMachine, keyPath, name)
      .value_or(std::vector<std::string>());
}

void saveRecentList(std::string_view keyPath, std::string_view name,
                    const std::vector<std::string>& list) {
  std::vector<std::string> entries;
  for (const std::string& entry : list) {
    if (!entry.empty() && entry.find('\0') == std::string::npos) entries.push_back(entry);
  }
  (void)registry::writeMultiText(registry::Hive::kLocalMachine, keyPath, name, entries);
}

}  // namespace zel::viewer
