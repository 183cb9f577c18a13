// What the viewer's frame and program tests share: a registry of their own
// with the session-information control registered by its registration step,
// and the helpers that run programs of the build.
#pragma once

#include <gtest/gtest.h>

#include "platform/components/tests/registration_step.h"
#include "platform/registry/tests/registry_dir_fixture.h"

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

}  // namespace zel::viewer::testing
