// The command-line conventions shared by the project's tools (zelquery,
// zelview, zelagent, zelreg, zelregsvr): "--help" (or "-h") anywhere prints
// the usage on standard output and ends with 0; "--version" as the only
// argument prints the build's version and ends with 0; a bad argument is
// named on standard error, with a pointer to --help, and ends with 2.
//
//   const zel::options::Program program{"zelquery", kUsage};
//   if (auto done = program.answerHelpOrVersion(argc, argv)) return *done;
//   zel::options::Arguments args(argc, argv);
//   while (!args.done()) {
//     const std::string_view arg = args.next();
//     if (arg == "--timeout") {
//       auto value = args.number(arg, 1, 600000);
//       if (!value) return program.fail(args.problem());
//     } else {
//       return program.fail(zel::options::unknownArgument(arg));
//     }
//   }
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zel::options {

// Exit codes of a tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The version of this build (the project's version in CMake), e.g. "0.1.0".
std::string_view buildVersion();

struct Program {
  std::string_view name;   // "zelquery"
  std::string_view usage;  // the whole usage text, ending with a line feed

  // kExitOk after printing the usage or the version when the command line
  // asks for it; nullopt otherwise.
  std::optional<int> answerHelpOrVersion(int argc, char** argv) const;
  // "<name>: <problem> (see <name> --help)" on standard error; kExitUsage.
  int fail(std::string_view problem) const;
};

// "unknown option '--x'" for what starts with '-', else "unexpected
// argument 'x'".
std::string unknownArgument(std::string_view argument);

// The arguments after the program's name, taken in turn.
class Arguments {
 public:
  Arguments(int argc, char** argv) : argc_(argc), argv_(argv) {}

  bool done() const { return next_ >= argc_; }
  std::string_view next() { return done() ? std::string_view() : argv_[next_++]; }

  // The value after `option`; nullopt (and problem()) when there is none.
  std::optional<std::string_view> value(std::string_view option);
  // The value after `option` as an integer in [min, max] (decimal or 0x
  // hexadecimal); nullopt (and problem()) otherwise.
  std::optional<int64_t> number(std::string_view option, int64_t min, int64_t max);

  // Why the last value or number was refused, naming the option and value.
  const std::string& problem() const { return problem_; }

 private:
  int argc_;
  char** argv_;
  int next_ = 1;
  std::string problem_;
};

// The integer `text` is, in [min, max] (decimal, or hexadecimal after 0x).
std::optional<int64_t> parseInteger(std::string_view text, int64_t min, int64_t max);

}  // namespace zel::options
