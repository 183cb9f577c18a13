// The fixture of the end-to-end tests of the remote view's input: the
// reference agent with a small desktop scene and an echo of the input it
// receives, and the viewer's frame running the view on it through the real
// proxy.
#pragma once

#include <QTest>
#include <chrono>
#include <memory>
#include <string>

#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/input_echo.h"
#include "refagent/scene/scene_service.h"
#include "tests/connect_test_support.h"
#include "tests/support/remote_control_registry_test.h"
#include "viewer/main_frame.h"
#include "viewer/remote_view_host.h"
#include "viewer/tests/viewer_test_support.h"

namespace zel::testing {

class AgentViewTest : public RemoteControlRegistryTest {
 protected:
  // The agent's desktop drawn, the frame with the view's session running.
  void openAgentView(const std::string& machineName) {
    refagent::AgentProfile profile;
    profile.machineName = machineName;
    profile.securityType = 0;
    host = std::make_unique<AgentHost>(profile);
    refagent::scene::SceneOptions options;
    options.width = 320;
    options.height = 240;
    options.durationMs = 300;
    scene = std::make_unique<refagent::scene::SceneService>(
        refagent::scene::buildDesktopScene(options), 1.0);
    scene->attach(host->agent().view());
    echo = std::make_unique<refagent::scene::InputEcho>(refagent::scene::typingLine(options));
    echo->attach(host->agent().view());

    frame = viewer::testing::openFrame("-A" + host->text() + " -c\"Remote Control\"");
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->remoteViewHost()->sessionRunning(); }, 60000));
    ASSERT_TRUE(scene->waitFinished(std::chrono::seconds(20)));
    view = frame->remoteViewHost()->control()->widget();
  }

  void close() {
    if (frame) frame->close();
    frame.reset();
    if (echo) echo->stop();
    if (scene) scene->stop();
  }

  std::unique_ptr<AgentHost> host;
  std::unique_ptr<refagent::scene::SceneService> scene;
  std::unique_ptr<refagent::scene::InputEcho> echo;
  std::unique_ptr<viewer::MainFrame> frame;
  QWidget* view = nullptr;
};

}  // namespace zel::testing
