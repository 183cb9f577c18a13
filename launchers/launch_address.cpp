#include "launchers/launch_address.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <optional>

#include "shared/client_address.h"

namespace zel::launchers {
namespace {

constexpr size_t kLabelLimit = 63;

bool isNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
}

bool isHostName(std::string_view name) {
  if (name.empty()) return false;
  size_t start = 0;
  while (true) {
    const size_t dot = name.find('.', start);
    const std::string_view label =
        name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > kLabelLimit) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!isNameCharacter(c)) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Checks the name part of a host-name address without looking it up: the
// launcher passes the text on, and the viewer resolves it when it connects.
std::optional<shared::Ipv4> nameSyntaxOnly(const std::string& name) {
  if (!isHostName(name)) return std::nullopt;
  return shared::Ipv4{127, 0, 0, 1};
}

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

std::string printable(std::string_view text, size_t limit) {
  std::string result;
  for (size_t i = 0; i < text.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      result += static_cast<char>(c);
    } else {
      std::array<char, 5> escaped{};
      std::snprintf(escaped.data(), escaped.size(), "\\x%02X", c);
      result += escaped.data();
    }
  }
  if (text.size() > limit) result += "...";
  return result;
}

std::string addressProblem(std::string_view address) {
  const std::string shown = "\"" + printable(address) + "\"";
  if (address.empty()) return "No agent address was given.";
  if (address.size() > shared::kAddressTextLimit) {
    return "The agent address " + shown + " is longer than " +
           std::to_string(shared::kAddressTextLimit) + " characters.";
  }
  if (address.front() == '-') {
    return "The agent address " + shown + " begins with '-', which would make it an option.";
  }
  for (char c : address) {
    if (!isNameCharacter(c) && c != '.' && c != ':' && c != '#') {
      return "The agent address " + shown +
             " contains a character that no address has (only letters, digits and . - _ : # "
             "are allowed).";
    }
  }
  if (!shared::parseClientAddress(address, nameSyntaxOnly).isValid()) {
    return "The agent address " + shown +
           " is neither a host name (with an optional four-digit port), a dotted IPv4 address "
           "nor an IPX address.";
  }
  return {};
}

std::string addressKey(std::string_view address) {
  return lower(address);
}

std::string toolName(std::string_view tool) {
  static constexpr std::array<std::string_view, 5> kTools = {
      "remote control", "chat", "file transfer", "reboot", "remote execute"};
  const std::string wanted = lower(tool);
  for (std::string_view name : kTools) {
    if (wanted == name) return std::string(name);
  }
  return {};
}

std::vector<std::string> viewerArguments(std::string_view address, std::string_view tool) {
  return {"-c\"" + std::string(tool) + "\"", "-a" + std::string(address)};
}

}  // namespace zel::launchers
