#include "ftengine/engine/entry_names.h"

namespace zel::ftengine {

namespace {

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

bool isSafeEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (isSeparator(c)) return false;
  }
  return true;
}

bool isSafeRelativePath(std::string_view path) {
  if (path.empty() || isSeparator(path.front())) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end]))
      ++end;
    if (!isSafeEntryName(path.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace zel::ftengine
