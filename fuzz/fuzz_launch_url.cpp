// The launcher's links, and the browser plug-in's PARAMS attribute, as a
// web page may write them: what is accepted names exactly one acceptable
// address and one tool, and the viewer's own parse of the arguments made
// from it sees that address, that tool and no other option.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "launchers/launch_address.h"
#include "launchers/launch_url.h"
#include "launchers/plugin/embed_request.h"
#include "viewer/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void checkRequest(const zel::launchers::LaunchRequest& request) {
  if (!zel::launchers::addressProblem(request.address).empty()) std::abort();
  if (zel::launchers::toolName(request.tool) != request.tool) std::abort();
  const std::vector<std::string> arguments =
      zel::launchers::viewerArguments(request.address, request.tool);
  const zel::viewer::ParsedCommandLine parsed = zel::viewer::parseCommandLine(arguments);
  const zel::viewer::StartupOptions& options = parsed.options;
  if (!parsed.run || options.addresses.size() != 1 ||
      zel::viewer::toolFlagOf(zel::viewer::functionValue(request.tool)) != options.toolFlags ||
      options.toolFlags == 0 || options.coreServer || options.startTime || options.batchFileList ||
      options.restrictedMode || !options.addressBoxShown || !options.saveLogPath.empty()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)zel::launchers::addressProblem(text);
  const zel::launchers::LaunchParse parse = zel::launchers::parseLaunchUrl(text);
  if (parse.request) {
    checkRequest(*parse.request);
  } else if (parse.problem.empty()) {
    std::abort();
  }
  const zel::launchers::plugin::EmbedAttribute attributes[] = {{"CMDLINE", "zelconsole.exe"},
                                                               {"PARAMS", text}};
  const zel::launchers::LaunchParse embed =
      zel::launchers::plugin::parseEmbedAttributes(attributes);
  if (embed.request) {
    checkRequest(*embed.request);
  } else if (embed.problem.empty()) {
    std::abort();
  }
  return 0;
}
