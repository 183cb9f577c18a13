#include "platform/system/environment_text.h"

#include <cstdlib>

namespace zel::system {

std::optional<std::string> expandEnvironment(std::string_view text, size_t limit) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t nameBegin = std::string_view::npos;
    size_t nameEnd = std::string_view::npos;
    size_t after = i + 1;
    if (text[i] == '%') {
      nameEnd = text.find('%', i + 1);
      if (nameEnd != std::string_view::npos && nameEnd > i + 1) {
        nameBegin = i + 1;
        after = nameEnd + 1;
      }
    } else if (text.substr(i, 2) == "${") {
      nameEnd = text.find('}', i + 2);
      if (nameEnd != std::string_view::npos && nameEnd > i + 2) {
        nameBegin = i + 2;
        after = nameEnd + 1;
      }
    }
    if (nameBegin != std::string_view::npos) {
      const std::string name(text.substr(nameBegin, nameEnd - nameBegin));
      if (const char* value = std::getenv(name.c_str())) {
        out += value;
        i = after;
        continue;
      }
      out.append(text.substr(i, after - i));
      i = after;
      continue;
    }
    out += text[i++];
  }
  if (out.size() > limit) return std::nullopt;
  return out;
}

}  // namespace zel::system
