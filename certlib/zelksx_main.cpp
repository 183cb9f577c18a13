// zelksx: sets up certificate security with a test authority.
//
//   zelksx authority FOLDER NAME   a new authority NAME kept in FOLDER
//   zelksx console FOLDER [DAYS]   the console's certificate (default 365 days)
//   zelksx agent FOLDER MACHINE [DAYS]
//                                  an agent's certificate and key, in
//                                  FOLDER/agents/MACHINE.pem and .key
#include <cstdio>
#include <cstdlib>
#include <string>

#include "certlib/test_authority.h"
#include "platform/options/program_options.h"

namespace {

constexpr const char* kUsage =
    "usage: zelksx authority FOLDER NAME\n"
    "       zelksx console FOLDER [DAYS]\n"
    "       zelksx agent FOLDER MACHINE [DAYS]\n"
    "       zelksx --help | --version\n"
    "Sets up certificate security with a test authority kept in FOLDER:\n"
    "  authority   a new authority NAME and its private key\n"
    "  console     the console's certificate (DAYS valid, default 365)\n"
    "  agent       the certificate and key of the agent of MACHINE\n";

int usage() {
  std::fputs(kUsage, stderr);
  // The usage text goes to stderr, and this exit code keeps a usage mistake apart from a failed
  // command, which finish returns as 1.
  return zel::options::kExitUsage;
}

bool days(const char* text, int& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  // The whole text must be a number from -36500 to 36500: "many" and "12x" fail, while "-2"
  // passes.
  if (end == text || *end != '\0' || parsed < -36500 || parsed > 36500) return false;
  value = static_cast<int>(parsed);
  return true;
}

// Prints the failure on stderr and returns 1, or prints the success message on stdout and returns
// 0.
int finish(const std::string& failure, const std::string& done) {
  if (!failure.empty()) {
    std::fprintf(stderr, "zelksx: %s\n", failure.c_str());
    return 1;
  }
  std::printf("%s\n", done.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const zel::options::Program program{"zelksx", kUsage};
  // --help and --version are answered before any command is read.
  if (auto done = program.answerHelpOrVersion(argc, argv)) return *done;
  if (argc < 3) return usage();
  const std::string command = argv[1];
  const std::string folder = argv[2];
  int validDays = 365;
  // A command counts only with its exact argument count; anything else, such as authority with no
  // name, falls through to usage.
  if (command == "authority" && argc == 4) {
    return finish(zel::certlib::makeAuthority(folder, argv[3]),
                  std::string("authority ") + argv[3] + " made in " + folder);
  }
  // days() runs only when a fourth argument is there, so validDays stays 365 without one.
  if (command == "console" && (argc == 3 || (argc == 4 && days(argv[3], validDays)))) {
    return finish(zel::certlib::issueConsole(folder, validDays),
                  "console certificate issued in " + folder + "/console");
  }
  if (command == "agent" && (argc == 4 || (argc == 5 && days(argv[4], validDays)))) {
    zel::certlib::IssuedFiles files;
    // files stays empty on failure, and finish then prints only the failure.
    const std::string failure = zel::certlib::issueAgent(folder, argv[3], validDays, &files);
    return finish(failure, "agent certificate " + files.certificate.string() + ", key " +
                               files.privateKey.string());
  }
  return usage();
}
