// The command line as a table of cases: tokens, options, canonical
// addresses, function names, start times, and every form that ends the run.
#include "viewer/command_line.h"

#include <gtest/gtest.h>

namespace zel::viewer {
namespace {

ParsedCommandLine parse(std::string_view commandLine) {
  const std::vector<std::string> tokens = tokenizeCommandLine(commandLine);
  return parseCommandLine(tokens);
}

TEST(CommandLine, TokensSplitAtBlanksOutsideQuotesAndKeepTheirQuotes) {
  struct Case {
    const char* line;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"", {}},
      {"  -A1.2.3.4\t -L  ", {"-A1.2.3.4", "-L"}},
      {"-c\"Remote Control\" -N", {"-c\"Remote Control\"", "-N"}},
      {"-c\"Save Log:/tmp/a b\"x y", {"-c\"Save Log:/tmp/a b\"x", "y"}},
      {"-c\"unterminated quote -L", {"-c\"unterminated quote -L"}},
      {"-A\xC3\xA9t\xC3\xA9", {"-A\xC3\xA9t\xC3\xA9"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tokenizeCommandLine(c.line), c.tokens) << c.line;
  const std::string longToken = "-A" + std::string(400, 'h');
  const auto tokens = tokenizeCommandLine(longToken + " -L");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].size(), kTokenLimit) << "the rest of an over-long token is discarded";
  EXPECT_EQ(tokens[1], "-L");
}

TEST(CommandLine, AddressesTakeTheirCanonicalFormOnlyWhenDottedWithFourNumbers) {
  struct Case {
    const char* value;
    const char* kept;
  };
  const Case cases[] = {
      {"010.001.002.003", "10.1.2.3"},
      {"10.1.2.3:80", "10.1.2.3"},
      {"10.1.2.3:1761", "10.1.2.3"},
      {"10.1.2.0", "10.1.2.0"},
      {"127.77.0.0:1800", "127.77.0.0:1800"},
      {"10.1.2", "10.1.2"},
      {"10.1.2.3.4", "10.1.2.3.4"},
      {"host1", "host1"},
      {"host1:1761", "host1:1761"},
      {"10..2.3", "10..2.3"},
      {"10.1.300.5", "10.1.300.5"},
      {"10.1.2.3x", "10.1.2.3x"},
      {"", ""},
      {"1.2.3.0255", "1.2.3.255"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(canonicalAddress(c.value), c.kept) << c.value;
  EXPECT_EQ(canonicalAddress(std::string(300, 'a')).size(), kAddressLimit);
}

TEST(CommandLine, FunctionsSelectToolsByPrefixInKeywordOrder) {
  struct Case {
    const char* token;
    uint32_t flags;
  };
  const Case cases[] = {
      {"-cR", tool_flag::kRemoteControl},
      {"-c\"Remote\"", tool_flag::kRemoteControl},
      {"-cRemote Control", tool_flag::kRemoteControl},
      {"-cReb", tool_flag::kReboot},
      {"-c\"Chatting\"", 0},
      {"-c\"remote execute\"", tool_flag::kRemoteExecute},
      {"-c\"Remote E\"", tool_flag::kRemoteExecute},
      {"-c\"  \tChat\"", tool_flag::kChat},
      {"-cfile", tool_flag::kFileTransfer},
      {"-CCHAT", tool_flag::kChat},
      {"-c\"\"", 0},
      {"-c", 0},
      {"-cX", 0},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> tokens{c.token};
    const ParsedCommandLine parsed = parseCommandLine(tokens);
    ASSERT_TRUE(parsed.run) << c.token;
    EXPECT_EQ(parsed.options.toolFlags, c.flags) << c.token;
  }
  const ParsedCommandLine both = parse("-cChat /cR \\cReboot");
  EXPECT_EQ(both.options.toolFlags,
            tool_flag::kChat | tool_flag::kRemoteControl | tool_flag::kReboot);
}

TEST(CommandLine, SaveLogAndFileListAreReadFromTheirFunctions) {
  struct Case {
    const char* line;
    const char* saveLog;
    const char* fileList;  // null: none
  };
  const Case cases[] = {
      {"-c\"Save Log:/var/log/rc/\"", "/var/log/rc/", nullptr},
      {"-c\"save log:/tmp/a b.txt\"", "/tmp/a", nullptr},
      {"-c\"Save Log\"", "", nullptr},
      {"-c\"Save Logs:x\"", "x", nullptr},
      {"-c\"File List:0,C:\\log.txt,%TEMP%\\log.txt\"", "",
       "File List:0,C:\\log.txt,%TEMP%\\log.txt"},
      {"-c\"file list:1,a,b;2,c,1\"", "", "file list:1,a,b;2,c,1"},
      {"-c\"File Lis\"", "", nullptr},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = parse(c.line);
    ASSERT_TRUE(parsed.run) << c.line;
    EXPECT_EQ(parsed.options.saveLogPath, c.saveLog) << c.line;
    EXPECT_EQ(parsed.options.batchFileList.has_value(), c.fileList != nullptr) << c.line;
    if (c.fileList != nullptr && parsed.options.batchFileList) {
      EXPECT_EQ(*parsed.options.batchFileList, c.fileList) << c.line;
    }
  }
  // The path is kept to 555 bytes.
  const std::string longPath = "-cSave Log:/" + std::string(700, 'p');
  const std::vector<std::string> tokens{longPath};
  EXPECT_LE(parseCommandLine(tokens).options.saveLogPath.size(), kSaveLogPathLimit);
}

TEST(CommandLine, OptionsInOrder) {
  const ParsedCommandLine parsed =
      parse("-A010.001.002.003 -Ahost2 -L -N -S\"core.example\" -c\"Chat\"");
  ASSERT_TRUE(parsed.run);
  EXPECT_EQ(parsed.options.addresses, (std::vector<std::string>{"10.1.2.3", "host2"}));
  EXPECT_TRUE(parsed.options.restrictedMode);
  EXPECT_FALSE(parsed.options.addressBoxShown);
  EXPECT_EQ(parsed.options.coreServer, "core.example");
  EXPECT_EQ(parsed.options.toolFlags, tool_flag::kChat);
  EXPECT_FALSE(parsed.options.startTime.has_value());

  const ParsedCommandLine defaults = parse("");
  ASSERT_TRUE(defaults.run);
  EXPECT_TRUE(defaults.options.addresses.empty());
  EXPECT_TRUE(defaults.options.addressBoxShown);
  EXPECT_FALSE(defaults.options.restrictedMode);
}

TEST(CommandLine, EveryRejectedFormEndsTheRun) {
  const char* rejected[] = {
      "-?",
      "/?",
      "-A 10.1.2.3",  // the value became a token of its own
      "10.1.2.3",
      "-X",
      "-Ahost -Q",
      "-",
      "--A1.2.3.4",
      "-T9:30",  // a delayed start with nothing to do
      "-T -L",   // also without a time
      "-T9:30 -c\"Chatting\"",
  };
  for (const char* line : rejected)
    EXPECT_FALSE(parse(line).run) << line;
}

TEST(CommandLine, TheCoreServerIsTakenEvenWhenADelayedStartHasNothingToDo) {
  const ParsedCommandLine parsed = parse("-S\" core1\" -T10:00");
  EXPECT_FALSE(parsed.run);
  EXPECT_EQ(parsed.options.coreServer, "core1");
  EXPECT_FALSE(parse("-Score -?").options.coreServer.has_value()) << "an error ends it first";
  const std::vector<std::string> tokens{"-S" + std::string(300, 's')};
  EXPECT_EQ(parseCommandLine(tokens).options.coreServer->size(), kCoreServerLimit);
}

TEST(CommandLine, StartTimesWithAndWithoutP) {
  struct Case {
    const char* value;
    bool waits;
    int hour, minute;
    const char* text;
  };
  const Case cases[] = {
      {"14:30", true, 14, 30, "14_30"},
      {"2:30P", true, 14, 30, "2_30P"},
      {"2:30p", true, 14, 30, "2_30p"},
      {"9:05", true, 9, 5, "9_05"},
      {"0:00", true, 0, 0, "0_00"},
      {"12:00P", false, 0, 0, "12_00P"},  // hour 24 cannot be formed
      {"24:00", false, 0, 0, "24_00"},
      {"10:60", false, 0, 0, "10_60"},
      {"930", false, 0, 0, "930"},
      {"", false, 0, 0, ""},
      {"10:15\"x", true, 10, 15, "10_15"},
  };
  for (const Case& c : cases) {
    const StartTime start = parseStartTime(c.value);
    EXPECT_EQ(start.waits, c.waits) << c.value;
    if (c.waits) {
      EXPECT_EQ(start.hour, c.hour) << c.value;
      EXPECT_EQ(start.minute, c.minute) << c.value;
    }
    EXPECT_EQ(start.textForm, c.text) << c.value;
  }
  const ParsedCommandLine parsed = parse("-T14:30 -cR");
  ASSERT_TRUE(parsed.run);
  ASSERT_TRUE(parsed.options.startTime.has_value());
  EXPECT_EQ(parsed.options.startTime->textForm, "14_30");
  EXPECT_TRUE(parse("-T -c\"File List:0,a,b\"").run) << "a file list is something to do";
}

}  // namespace
}  // namespace zel::viewer
