// The fixture of the end-to-end tests that run the viewer with remote
// control: the viewer's registry with the remote view control registered
// from its library as well.
#pragma once

#include "viewer/tests/viewer_test_support.h"

namespace zel::testing {

class RemoteControlRegistryTest : public viewer::testing::ViewerRegistryTest {
 protected:
  void SetUp() override {
    ViewerRegistryTest::SetUp();
    ASSERT_EQ(viewer::testing::runRegistrationStep(
                  {(viewer::testing::testProgramDirectory() / "libzelscreen.so").string()}),
              0);
  }
};

}  // namespace zel::testing
