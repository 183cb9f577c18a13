// zelregsvr: the registration step of component libraries. Loads each library
// named and calls its registration export, which writes its classes into
// HKCR with the library's own file as their server; -u calls the
// unregistration export instead. Installation runs it for every component
// library, and so does the build for the tests and the demo.
//
//   zelregsvr [-u] LIBRARY...
//   zelregsvr --help | --version
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/components/server_exports.h"
#include "platform/modules/library.h"
#include "platform/options/program_options.h"

namespace {

constexpr std::string_view kUsage =
    "usage: zelregsvr [-u] LIBRARY...\n"
    "       zelregsvr --help | --version\n"
    "  registers (or with -u unregisters) the component classes of each library\n";

const zel::options::Program kProgram{"zelregsvr", kUsage};

// 0 when the library's export ran and succeeded.
int runStep(const std::filesystem::path& file, bool unregister) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec) {
    std::fprintf(stderr, "zelregsvr: %s: %s\n", file.c_str(), ec.message().c_str());
    return 1;
  }
  zel::modules::Library library =
      zel::modules::Library::load(absolute.parent_path(), absolute.filename().string());
  if (!library.loaded()) {
    std::fprintf(stderr, "zelregsvr: %s\n", library.error().c_str());
    return 1;
  }
  const char* name = unregister ? zel::components::kUnregisterServerExport
                                : zel::components::kRegisterServerExport;
  std::string reason;
  auto* step = library.function<zel::components::RegistrationFunction>(name, &reason);
  if (step == nullptr) {
    std::fprintf(stderr, "zelregsvr: %s: %s\n", absolute.c_str(), reason.c_str());
    return 1;
  }
  const int32_t result = step();
  // The library stays loaded until the process ends, with whatever state its
  // step left (caches that live as long as the library does).
  static auto* kept = new std::vector<zel::modules::Library>;
  kept->push_back(std::move(library));
  if (result != zel::components::kOk) {
    std::fprintf(stderr, "zelregsvr: %s: %s failed (%d)\n", absolute.c_str(), name, result);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto done = kProgram.answerHelpOrVersion(argc, argv)) return *done;
  bool unregister = false;
  std::vector<std::filesystem::path> files;
  zel::options::Arguments args(argc, argv);
  while (!args.done()) {
    const std::string_view arg = args.next();
    if (arg == "-u") {
      unregister = true;
    } else if (arg.starts_with('-')) {
      return kProgram.fail(zel::options::unknownArgument(arg));
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) return kProgram.fail("no LIBRARY given");
  int failures = 0;
  for (const auto& file : files)
    failures += runStep(file, unregister);
  return failures == 0 ? 0 : 1;
}
