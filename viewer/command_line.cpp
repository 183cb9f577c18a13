#include "viewer/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace zel::viewer {

namespace {

bool isBlank(char c) {
  // Only ASCII white space separates tokens; bytes of multibyte characters
  // never do.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Whether text begins with prefix, compared without regard to ASCII case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return lower(a) == lower(b); });
}

bool isOptionLead(char c) {
  return c == '-' || c == '/' || c == '\\';
}

// The option letter of a token in lower case, or 0 when it is not an option.
char optionLetter(std::string_view token) {
  if (token.size() < 2 || !isOptionLead(token[0])) return 0;
  return lower(token[1]);
}

std::string_view skipLeading(std::string_view value, std::string_view skipped) {
  const size_t start = value.find_first_not_of(skipped);
  return start == std::string_view::npos ? std::string_view() : value.substr(start);
}

constexpr std::array<std::pair<std::string_view, uint32_t>, 5> kToolKeywords{{
    {"Remote Control", tool_flag::kRemoteControl},
    {"Chat", tool_flag::kChat},
    {"File Transfer", tool_flag::kFileTransfer},
    {"Reboot", tool_flag::kReboot},
    {"Remote Execute", tool_flag::kRemoteExecute},
}};

void applyFunction(std::string_view rawValue, StartupOptions& options) {
  const std::string value = functionValue(rawValue);
  if (value.empty()) return;
  if (const uint32_t flag = toolFlagOf(value); flag != 0) {
    options.toolFlags |= flag;
    return;
  }
  if (startsWithNoCase(value, "Save Log")) {
    const size_t colon = value.find(':');
    if (colon == std::string::npos) return;
    std::string path = value.substr(colon + 1);
    path = path.substr(0, path.find_first_of("\" "));
    options.saveLogPath = path.substr(0, kSaveLogPathLimit);
    return;
  }
  if (startsWithNoCase(value, "File List")) {
    options.batchFileList = value.substr(0, value.find('"'));
  }
}

std::string coreServerValue(std::string_view value) {
  std::string server(skipLeading(value, "\" \t"));
  if (!server.empty() && server.back() == '"') server.pop_back();
  return server.substr(0, kCoreServerLimit);
}

}  // namespace

std::vector<std::string> tokenizeCommandLine(std::string_view commandLine) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < commandLine.size()) {
    while (i < commandLine.size() && isBlank(commandLine[i]))
      ++i;
    if (i >= commandLine.size()) break;
    std::string token;
    bool quoted = false;
    for (; i < commandLine.size() && (quoted || !isBlank(commandLine[i])); ++i) {
      if (commandLine[i] == '"') quoted = !quoted;
      if (token.size() < kTokenLimit) token += commandLine[i];
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::string canonicalAddress(std::string_view value) {
  const std::string given(value.substr(0, kAddressLimit));
  if (value.empty() || value.find_first_not_of("0123456789.:") != std::string_view::npos) {
    return given;
  }
  std::array<unsigned, 4> parts{};
  size_t count = 0;
  size_t begin = 0;
  for (;;) {
    const size_t end = std::min(value.find('.', begin), value.size());
    if (count == parts.size()) return given;  // more than four parts
    const std::string_view part = value.substr(begin, end - begin);
    const size_t digits = std::min(part.find(':'), part.size());
    // A part without digits, or above 255, is no number of a dotted address;
    // the value is then kept as given rather than turned into another one.
    if (digits == 0) return given;
    unsigned number = 0;
    for (size_t k = 0; k < digits; ++k) {
      number = number * 10 + static_cast<unsigned>(part[k] - '0');
      if (number > 255) return given;
    }
    parts[count++] = number;
    if (end == value.size()) break;
    begin = end + 1;
  }
  if (count != 4 || parts[3] == 0) return given;
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
  return text;
}

std::string functionValue(std::string_view value) {
  std::string result(skipLeading(value, "\" \t"));
  if (result.find('"') != std::string::npos) result.pop_back();
  return result;
}

uint32_t toolFlagOf(std::string_view function) {
  if (function.empty()) return 0;
  for (const auto& [keyword, flag] : kToolKeywords) {
    if (function.size() <= keyword.size() && startsWithNoCase(keyword, function)) return flag;
  }
  return 0;
}

StartTime parseStartTime(std::string_view value) {
  StartTime start;
  std::string text(value.substr(0, value.find_first_of(" \"")));
  std::replace(text.begin(), text.end(), ':', '_');
  start.textForm = text.substr(0, kStartTimeTextLimit);

  const size_t colon = value.find(':');
  if (colon == std::string_view::npos) return start;
  auto readNumber = [](std::string_view digits, size_t& used) {
    long number = 0;
    used = 0;
    while (used < digits.size() && std::isdigit(static_cast<unsigned char>(digits[used])) &&
           number < 1000) {
      number = number * 10 + (digits[used++] - '0');
    }
    return number;
  };
  size_t hourDigits = 0;
  long hour = readNumber(skipLeading(value.substr(0, colon), "\" \t"), hourDigits);
  size_t minuteDigits = 0;
  const std::string_view afterColon = value.substr(colon + 1);
  const long minute = readNumber(afterColon, minuteDigits);
  if (minuteDigits < afterColon.size() && lower(afterColon[minuteDigits]) == 'p') hour += 12;
  if (hourDigits == 0 || minuteDigits == 0 || hour > 23 || minute > 59) return start;
  start.waits = true;
  start.hour = static_cast<int>(hour);
  start.minute = static_cast<int>(minute);
  return start;
}

ParsedCommandLine parseCommandLine(std::span<const std::string> tokens) {
  ParsedCommandLine parsed;
  StartupOptions& options = parsed.options;
  // First pass: reject what is not allowed, read the start time.
  for (const std::string& full : tokens) {
    const std::string_view token = std::string_view(full).substr(0, kTokenLimit);
    switch (optionLetter(token)) {
      case 'a':
      case 'c':
      case 'l':
      case 'n':
      case 's':
        break;
      case 't':
        options.startTime = parseStartTime(token.substr(2));
        break;
      default:  // not an option, an unknown letter, or -?
        return ParsedCommandLine{};
    }
  }
  // Second pass: everything else, in command-line order.
  for (const std::string& full : tokens) {
    const std::string_view token = std::string_view(full).substr(0, kTokenLimit);
    const std::string_view value = token.substr(2);
    switch (optionLetter(token)) {
      case 'a':
        options.addresses.push_back(canonicalAddress(value));
        break;
      case 'c':
        applyFunction(value, options);
        break;
      case 'l':
        options.restrictedMode = true;
        break;
      case 'n':
        options.addressBoxShown = false;
        break;
      case 's':
        options.coreServer = coreServerValue(value);
        break;
      default:
        break;
    }
  }
  // A delayed start with nothing to do would wait for nothing.
  parsed.run = !(options.startTime && options.toolFlags == 0 && !options.batchFileList);
  return parsed;
}

}  // namespace zel::viewer
