#include "viewer/tool_availability.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "viewer/startup_options.h"

namespace zel::viewer {
namespace {

auto registered(std::set<std::string> classes) {
  return [classes](std::string_view id) { return classes.count(std::string(id)) != 0; };
}

const std::set<std::string> kAllTools{std::string(kFileTransferFolderClassId),
                                      std::string(kChatClassId), std::string(kRebootClassId)};

TEST(ToolAvailability, AToolWithoutItsClassIsNotOffered) {
  const ToolAvailability none = decideToolAvailability(registered({}), false, 0, false);
  EXPECT_TRUE(none.remoteControl);
  EXPECT_FALSE(none.chat);
  EXPECT_FALSE(none.reboot);
  EXPECT_FALSE(none.fileTransfer);
  EXPECT_FALSE(none.remoteExecute) << "no file-transfer browser library";

  const ToolAvailability all = decideToolAvailability(registered(kAllTools), false, 0, true);
  EXPECT_TRUE(all.chat && all.reboot && all.fileTransfer && all.remoteExecute);
}

TEST(ToolAvailability, RestrictedModeKeepsOnlyTheToolsNamed) {
  struct Case {
    uint32_t flags;
    ToolAvailability expected;
  };
  const Case cases[] = {
      {tool_flag::kChat, {false, true, false, false, false}},
      {tool_flag::kRemoteControl | tool_flag::kRemoteExecute, {true, false, false, false, true}},
      {tool_flag::kFileTransfer | tool_flag::kReboot, {false, false, true, true, false}},
      // Restricted mode without tools removes nothing.
      {0, {true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    const ToolAvailability a = decideToolAvailability(registered(kAllTools), true, c.flags, true);
    EXPECT_EQ(a.remoteControl, c.expected.remoteControl) << c.flags;
    EXPECT_EQ(a.chat, c.expected.chat) << c.flags;
    EXPECT_EQ(a.reboot, c.expected.reboot) << c.flags;
    EXPECT_EQ(a.fileTransfer, c.expected.fileTransfer) << c.flags;
    EXPECT_EQ(a.remoteExecute, c.expected.remoteExecute) << c.flags;
  }
  // A tool named but not installed stays absent.
  EXPECT_FALSE(decideToolAvailability(registered({}), true, tool_flag::kChat, true).chat);
}

}  // namespace
}  // namespace zel::viewer
