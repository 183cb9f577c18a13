#include "platform/options/program_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel::options {
namespace {

TEST(ProgramOptions, NumbersAreReadWholeWithinTheirRange) {
  struct Case {
    const char* text;
    int64_t min;
    int64_t max;
    std::optional<int64_t> value;
  };
  const Case cases[] = {
      {"4", 0, 6, 4},
      {"0x10", 0, 100, 16},
      {"-3", -5, 5, -3},
      {"7", 0, 6, std::nullopt},
      {"", 0, 6, std::nullopt},
      {"4x", 0, 6, std::nullopt},
      {" 4", 0, 6, std::nullopt},
      {"99999999999999999999999", 0, 6, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseInteger(c.text, c.min, c.max), c.value) << c.text;
  }
}

TEST(ProgramOptions, ProblemsNameTheArgument) {
  EXPECT_EQ(unknownArgument("--colour"), "unknown option '--colour'");
  EXPECT_EQ(unknownArgument("extra"), "unexpected argument 'extra'");

  std::vector<std::string> words{"prog", "--channel", "9", "--timeout"};
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  Arguments args(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(args.next(), "--channel");
  EXPECT_EQ(args.number("--channel", 0, 6), std::nullopt);
  EXPECT_EQ(args.problem(), "--channel needs a number from 0 to 6, not '9'");
  EXPECT_EQ(args.next(), "--timeout");
  EXPECT_EQ(args.value("--timeout"), std::nullopt);
  EXPECT_EQ(args.problem(), "--timeout needs a value");
  EXPECT_TRUE(args.done());
}

TEST(ProgramOptions, TheVersionIsTheBuilds) {
  EXPECT_FALSE(buildVersion().empty());
  EXPECT_NE(buildVersion().find('.'), std::string_view::npos);
}

}  // namespace
}  // namespace zel::options
