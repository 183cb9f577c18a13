#include "ftbrowser/window/name_filter.h"

#include <cctype>

namespace zel::ftbrowser::window {

namespace {

bool sameLetter(char a, char b) {
  return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

}  // namespace

bool fitsPattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  // Greedy walk that returns to the last '*' when the rest does not fit:
  // that star then takes one more character of the name. Linear in the
  // name for each star, so no pattern makes it run away.
  size_t p = 0;
  size_t n = 0;
  size_t starAt = std::string_view::npos;
  size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || sameLetter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

bool fitsFilter(std::string_view filter, std::string_view name) {
  while (!filter.empty()) {
    const size_t cut = filter.find(';');
    const std::string_view pattern = filter.substr(0, cut);
    if (!pattern.empty() && fitsPattern(pattern, name)) return true;
    if (cut == std::string_view::npos) break;
    filter.remove_prefix(cut + 1);
  }
  return false;
}

}  // namespace zel::ftbrowser::window
