#include "viewer/connection_sequence.h"

#include <gtest/gtest.h>

#include "viewer/command_ids.h"

namespace zel::viewer {
namespace {

TEST(ConnectionSequence, ASuccessStartsTheToolsOnceInTheirOrder) {
  ConnectionSequence sequence({"10.1.2.3"},
                              tool_flag::kRemoteControl | tool_flag::kChat |
                                  tool_flag::kFileTransfer | tool_flag::kReboot |
                                  tool_flag::kRemoteExecute,
                              true);
  const auto step = sequence.onSessionStarted(0);
  const uint32_t flags = tool_flag::kRemoteControl | tool_flag::kChat | tool_flag::kFileTransfer |
                         tool_flag::kReboot | tool_flag::kRemoteExecute;
  EXPECT_EQ(step.commands, (std::vector<PostedCommand>{{command::kRunBatchList, flags},
                                                       {command::kChat, 0},
                                                       {command::kRemoteControl, 0},
                                                       {command::kFileTransfer, 0},
                                                       {command::kReboot, 0}}));
  EXPECT_FALSE(step.fallbackAddress.has_value());
  // A later reconnection starts nothing by itself, the batch list included.
  EXPECT_TRUE(sequence.onSessionStarted(0).commands.empty());
  EXPECT_EQ(sequence.toolFlags(), 0u);
}

TEST(ConnectionSequence, FailuresWalkTheFallbackAddressesInOrderThenGiveUp) {
  ConnectionSequence sequence({"first", "second", "third"}, tool_flag::kChat, false);
  EXPECT_EQ(sequence.onSessionStarted(-17).fallbackAddress, "second");
  EXPECT_EQ(sequence.onSessionStarted(-1).fallbackAddress, "third");
  const auto last = sequence.onSessionStarted(-17);
  EXPECT_FALSE(last.fallbackAddress.has_value());
  EXPECT_TRUE(last.commands.empty());
  EXPECT_EQ(sequence.fallbackIndex(), 0u);
  EXPECT_EQ(sequence.toolFlags(), 0u) << "the tools are given up with the addresses";
  EXPECT_FALSE(sequence.onSessionStarted(-17).fallbackAddress.has_value());
}

TEST(ConnectionSequence, ASuccessOnAFallbackStartsTheTools) {
  ConnectionSequence sequence({"first", "second"}, tool_flag::kChat, false);
  EXPECT_EQ(sequence.onSessionStarted(-17).fallbackAddress, "second");
  EXPECT_EQ(sequence.onSessionStarted(0).commands,
            (std::vector<PostedCommand>{{command::kChat, 0}}));
}

TEST(ConnectionSequence, WithoutToolsAFailureTriesNoFallback) {
  ConnectionSequence sequence({"first", "second"}, 0, true);
  EXPECT_FALSE(sequence.onSessionStarted(-17).fallbackAddress.has_value());
  EXPECT_EQ(sequence.fallbackIndex(), 0u);
  // The batch list alone still runs once connected (and then ends the run).
  EXPECT_EQ(sequence.onSessionStarted(0).commands,
            (std::vector<PostedCommand>{{command::kRunBatchList, 0}}));
}

}  // namespace
}  // namespace zel::viewer
