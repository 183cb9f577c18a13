#include "launchers/plugin/embed_request.h"

#include <cctype>

#include "launchers/launch_address.h"
#include "platform/process/shell_open.h"

namespace zel::launchers::plugin {
namespace {

bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

LaunchParse refused(std::string problem) {
  return LaunchParse{std::nullopt, std::move(problem)};
}

// The text of -c"TOOL": the option's letters and the quotes around it off.
std::string_view unquoted(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

LaunchParse parseEmbedAttributes(std::span<const EmbedAttribute> attributes) {
  std::optional<std::string_view> program;
  std::string_view parameters;
  for (const EmbedAttribute& attribute : attributes) {
    if (attribute.value.size() > kAttributeValueLimit) {
      return refused("The attribute " + printable(attribute.name, 32) + " is longer than " +
                     std::to_string(kAttributeValueLimit) + " characters.");
    }
    if (sameText(attribute.name, "CMDLINE")) {
      program = attribute.value;
    } else if (sameText(attribute.name, "PARAMS")) {
      parameters = attribute.value;
    } else if (sameText(attribute.name, "REGKEY") || sameText(attribute.name, "REGVAL")) {
      return refused("The plug-in does not read program locations from the registry (" +
                     printable(attribute.name, 32) + ").");
    }
  }
  if (!program || (!sameText(*program, "zelconsole.exe") && !sameText(*program, "zelconsole"))) {
    return refused("The plug-in starts only the viewer, not \"" + printable(program.value_or("")) +
                   "\".");
  }
  std::optional<std::string> address;
  std::optional<std::string> tool;
  for (const std::string& token : process::splitParameters(parameters)) {
    const std::string_view option = std::string_view(token).substr(0, 2);
    const std::string_view value = std::string_view(token).substr(option.size());
    if ((sameText(option, "-a") || sameText(option, "/a")) && !address) {
      if (std::string problem = addressProblem(value); !problem.empty()) return refused(problem);
      address = std::string(value);
    } else if ((sameText(option, "-c") || sameText(option, "/c")) && !tool) {
      tool = toolName(unquoted(value));
      if (tool->empty()) {
        return refused("\"" + printable(value) + "\" is no tool of the viewer.");
      }
    } else {
      return refused("The viewer's parameter \"" + printable(token) +
                     "\" is not allowed from a web page (only -c\"TOOL\" and -aADDRESS, once).");
    }
  }
  if (!address) return refused("The viewer's parameters name no agent address (-aADDRESS).");
  return LaunchParse{LaunchRequest{*address, tool.value_or(std::string(kDefaultTool))}, {}};
}

}  // namespace zel::launchers::plugin
