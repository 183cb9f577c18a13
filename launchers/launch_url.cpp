#include "launchers/launch_url.h"

#include <cctype>

#include "launchers/launch_address.h"

namespace zel::launchers {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes `text` ("+" as a blank when `plusIsBlank`); nothing for a
// "%" without two hexadecimal digits.
std::optional<std::string> decode(std::string_view text, bool plusIsBlank) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      result += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (plusIsBlank && text[i] == '+') {
      result += ' ';
    } else {
      result += text[i];
    }
  }
  return result;
}

bool startsWithScheme(std::string_view url) {
  const std::string_view prefix = "://";
  if (url.size() < kUrlScheme.size() + prefix.size()) return false;
  for (size_t i = 0; i < kUrlScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kUrlScheme[i]) return false;
  }
  return url.substr(kUrlScheme.size(), prefix.size()) == prefix;
}

LaunchParse refused(std::string problem) {
  return LaunchParse{std::nullopt, std::move(problem)};
}

}  // namespace

LaunchParse parseLaunchUrl(std::string_view url) {
  if (url.size() > kUrlLimit) {
    return refused("The link is longer than " + std::to_string(kUrlLimit) + " characters.");
  }
  if (!startsWithScheme(url)) {
    return refused("The link \"" + printable(url) + "\" does not begin with \"zel://\".");
  }
  std::string_view rest = url.substr(kUrlScheme.size() + 3);
  if (rest.find('#') != std::string_view::npos) {
    return refused("The link \"" + printable(url) +
                   "\" has a fragment ('#'); write an IPX "
                   "socket as %23.");
  }
  std::string_view query;
  if (const size_t mark = rest.find('?'); mark != std::string_view::npos) {
    query = rest.substr(mark + 1);
    rest = rest.substr(0, mark);
  }
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.find('/') != std::string_view::npos || rest.find('@') != std::string_view::npos) {
    return refused("The link \"" + printable(url) + "\" names more than an agent address.");
  }
  std::optional<std::string> address = decode(rest, false);
  if (!address) {
    return refused("The link \"" + printable(url) + "\" has a malformed %-escape.");
  }
  if (std::string problem = addressProblem(*address); !problem.empty()) return refused(problem);

  LaunchRequest request{*address, std::string(kDefaultTool)};
  if (!query.empty()) {
    const std::string_view key = "tool=";
    if (query.substr(0, key.size()) != key) {
      return refused("The link \"" + printable(url) + "\" has a parameter other than \"tool\".");
    }
    std::optional<std::string> tool = decode(query.substr(key.size()), true);
    std::string name = tool ? toolName(*tool) : std::string();
    if (name.empty()) {
      return refused("The link \"" + printable(url) +
                     "\" names no tool of the viewer (remote "
                     "control, chat, file transfer, reboot, remote execute).");
    }
    request.tool = std::move(name);
  }
  return LaunchParse{std::move(request), {}};
}

}  // namespace zel::launchers
