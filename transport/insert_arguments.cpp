#include "transport/insert_arguments.h"

#include <cstdint>
#include <map>
#include <optional>

namespace zel::transport {

namespace {

constexpr int kMaxInsert = 99;

// The kind for a conversion written between the two "!" of an insert.
std::optional<InsertKind> kindOf(std::string_view conversion) {
  if (conversion.empty() || conversion.find('*') != std::string_view::npos) return std::nullopt;
  const char type = conversion.back();
  const std::string_view prefix = conversion.substr(0, conversion.size() - 1);
  const bool wide =
      prefix.find('l') != std::string_view::npos || prefix.find("I64") != std::string_view::npos ||
      prefix.find('j') != std::string_view::npos || prefix.find('z') != std::string_view::npos ||
      prefix.find('t') != std::string_view::npos || prefix.find('q') != std::string_view::npos;
  switch (type) {
    case 's':
    case 'S':
      return InsertKind::kText;
    case 'c':
    case 'C':
      return InsertKind::kCharacter;
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      return wide ? InsertKind::kWideInt : InsertKind::kInt;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::vector<InsertKind> insertKinds(std::string_view pattern) {
  std::map<int, std::optional<InsertKind>> firstUse;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 >= pattern.size()) continue;
    const char next = pattern[i + 1];
    if (next < '1' || next > '9') {
      ++i;  // "%%", "%n", "%0" and the like take no argument
      continue;
    }
    int number = next - '0';
    size_t at = i + 2;
    if (at < pattern.size() && pattern[at] >= '0' && pattern[at] <= '9') {
      number = number * 10 + (pattern[at] - '0');
      ++at;
    }
    std::optional<InsertKind> kind = InsertKind::kText;
    if (at < pattern.size() && pattern[at] == '!') {
      const size_t close = pattern.find('!', at + 1);
      kind = close == std::string_view::npos ? std::nullopt
                                             : kindOf(pattern.substr(at + 1, close - at - 1));
      if (close != std::string_view::npos) at = close + 1;
    }
    firstUse.try_emplace(number, kind);
    i = at - 1;
  }
  std::vector<InsertKind> kinds;
  for (int number = 1; number <= kMaxInsert; ++number) {
    auto found = firstUse.find(number);
    if (found == firstUse.end() || !found->second) break;
    kinds.push_back(*found->second);
  }
  return kinds;
}

std::vector<texts::FormatArgument> readInsertArguments(const std::vector<InsertKind>& kinds,
                                                       va_list arguments,
                                                       std::deque<std::string>& storage) {
  std::vector<texts::FormatArgument> read;
  read.reserve(kinds.size());
  for (InsertKind kind : kinds) {
    switch (kind) {
      case InsertKind::kText: {
        const char* text = va_arg(arguments, const char*);
        storage.emplace_back(text != nullptr ? text : "(null)");
        read.emplace_back(std::string_view(storage.back()));
        break;
      }
      case InsertKind::kInt:
        read.emplace_back(static_cast<int32_t>(va_arg(arguments, int)));
        break;
      case InsertKind::kWideInt:
        read.emplace_back(static_cast<int64_t>(va_arg(arguments, long long)));
        break;
      case InsertKind::kCharacter:
        read.emplace_back(static_cast<char>(va_arg(arguments, int)));
        break;
    }
  }
  return read;
}

}  // namespace zel::transport
