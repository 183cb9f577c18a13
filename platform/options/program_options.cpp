#include "platform/options/program_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zel::options {

std::string_view buildVersion() {
  return ZEL_BUILD_VERSION;
}

std::optional<int> Program::answerHelpOrVersion(int argc, char** argv) const {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      std::fflush(stdout);
      return kExitOk;
    }
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("%.*s %.*s\n", static_cast<int>(name.size()), name.data(),
                static_cast<int>(buildVersion().size()), buildVersion().data());
    std::fflush(stdout);
    return kExitOk;
  }
  return std::nullopt;
}

int Program::fail(std::string_view problem) const {
  std::fprintf(stderr, "%.*s: %.*s (see %.*s --help)\n", static_cast<int>(name.size()), name.data(),
               static_cast<int>(problem.size()), problem.data(), static_cast<int>(name.size()),
               name.data());
  return kExitUsage;
}

std::string unknownArgument(std::string_view argument) {
  const std::string quoted = "'" + std::string(argument) + "'";
  return argument.starts_with('-') ? "unknown option " + quoted : "unexpected argument " + quoted;
}

std::optional<std::string_view> Arguments::value(std::string_view option) {
  if (done()) {
    problem_ = std::string(option) + " needs a value";
    return std::nullopt;
  }
  return next();
}

std::optional<int64_t> Arguments::number(std::string_view option, int64_t min, int64_t max) {
  const std::optional<std::string_view> text = value(option);
  if (!text) return std::nullopt;
  const std::optional<int64_t> parsed = parseInteger(*text, min, max);
  if (!parsed) {
    problem_ = std::string(option) + " needs a number from " + std::to_string(min) + " to " +
               std::to_string(max) + ", not '" + std::string(*text) + "'";
  }
  return parsed;
}

std::optional<int64_t> parseInteger(std::string_view text, int64_t min, int64_t max) {
  if (text.empty() || text.size() > 32) return std::nullopt;
  // strtoll would skip leading blanks.
  if (text.front() != '-' && (text.front() < '0' || text.front() > '9')) return std::nullopt;
  const std::string copy(text);
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(copy.c_str(), &end, 0);
  if (errno != 0 || end != copy.c_str() + copy.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

}  // namespace zel::options
