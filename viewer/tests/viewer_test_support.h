// What the viewer's frame and program tests share: a registry of their own
// with the session-information control registered by its registration step,
// and the helpers that run programs of the build.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/components/tests/registration_step.h"
#include "platform/registry/tests/registry_dir_fixture.h"
#include "viewer/command_line.h"
#include "viewer/main_frame.h"

namespace zel::viewer::testing {

using components::testing::exitCodeOf;
using components::testing::runRegistrationStep;
using components::testing::startBuildProgram;
using components::testing::testProgramDirectory;

class ViewerRegistryTest : public registry::testing::RegistryDirTest {
 protected:
  void SetUp() override {
    RegistryDirTest::SetUp();
    ASSERT_EQ(runRegistrationStep({(testProgramDirectory() / "libzelstats.so").string()}), 0);
  }
};

// The frame as `zelconsole <commandLine>` opens it, shown as saved.
inline std::unique_ptr<MainFrame> openFrame(const std::string& commandLine) {
  const ParsedCommandLine parsed = parseCommandLine(tokenizeCommandLine(commandLine));
  EXPECT_TRUE(parsed.run) << commandLine;
  auto frame = std::make_unique<MainFrame>(parsed.options);
  frame->showAsSaved();
  return frame;
}

}  // namespace zel::viewer::testing
