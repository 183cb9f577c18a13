// A frame with remote control running on a reference agent behind the real
// proxy, for the frame tests of the view's scale and reconnect.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>

#include "refagent/reference_agent.h"
#include "tests/connect_test_support.h"
#include "viewer/main_frame.h"
#include "viewer/remote_view_host.h"
#include "viewer/tests/viewer_test_support.h"

namespace zel::viewer::testing {

inline constexpr int kViewWaitMs = 90000;

class ViewingFrameTest : public ViewerRegistryTest {
 protected:
  // An agent of `machine` that asks for no credentials.
  static refagent::AgentProfile agentProfile(const std::string& machine) {
    refagent::AgentProfile p;
    p.machineName = machine;
    p.securityType = 0;
    return p;
  }
  // The frame on the agent with remote control asked for, once it runs.
  static std::unique_ptr<MainFrame> openViewing(zel::testing::AgentHost& host) {
    EXPECT_EQ(runRegistrationStep({(testProgramDirectory() / "libzelscreen.so").string()}), 0);
    auto frame = openFrame("-A" + host.text() + " -cR");
    EXPECT_TRUE(viewing(*frame));
    return frame;
  }
  static bool viewing(MainFrame& frame) {
    return QTest::qWaitFor(
        [&] {
          return frame.remoteViewHost()->sessionRunning() &&
                 frame.connection().phase == ConnectionPhase::kViewing;
        },
        kViewWaitMs);
  }
};

}  // namespace zel::viewer::testing
