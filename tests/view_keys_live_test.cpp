// Ctrl-Alt-Delete, Alt-Tab and Ctrl-Esc pressed while the remote view is
// still starting are sent once the view runs instead of being dropped, and
// activating the running view leaves the keyboard in it:
// the frame, the remote view control from its registered library, the real
// proxy and the reference agent.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <vector>

#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/scene_service.h"
#include "remoteview/input/key_codes.h"
#include "remoteview/session/send_buffer.h"
#include "tests/connect_test_support.h"
#include "tests/support/remote_control_registry_test.h"
#include "viewer/address_box.h"
#include "viewer/command_ids.h"
#include "viewer/connection_state.h"
#include "viewer/external_endpoint.h"
#include "viewer/main_frame.h"
#include "viewer/remote_view_host.h"

namespace zel {
namespace {

using viewer::ConnectionPhase;
namespace command = viewer::command;

using ViewKeysTest = testing::RemoteControlRegistryTest;

// Every byte of the remote view messages the agent received, in order.
std::vector<uint8_t> viewBytes(refagent::ReferenceAgent& agent) {
  std::vector<uint8_t> bytes;
  for (const refagent::ViewMessage& message : agent.view().messages()) {
    if (message.channel == 0) bytes.insert(bytes.end(), message.body.begin(), message.body.end());
  }
  return bytes;
}

// Whether the runs of bytes occur in `bytes` one after another, in order.
bool containsInOrder(const std::vector<uint8_t>& bytes,
                     const std::vector<std::vector<uint8_t>>& runs) {
  auto from = bytes.begin();
  for (const std::vector<uint8_t>& run : runs) {
    from = std::search(from, bytes.end(), run.begin(), run.end());
    if (from == bytes.end()) return false;
    from += static_cast<long>(run.size());
  }
  return true;
}

TEST_F(ViewKeysTest, TheSpecialKeysSentWhileTheViewIsStartingAreSentOnceItRuns) {
  refagent::AgentProfile profile;
  profile.machineName = "KEYS-PC";
  profile.securityType = 0;
  zel::testing::AgentHost host(profile);
  refagent::scene::SceneOptions options;
  options.width = 320;
  options.height = 240;
  options.durationMs = 300;
  refagent::scene::SceneService scene(refagent::scene::buildDesktopScene(options), 1.0);
  scene.attach(host.agent().view());

  auto frame = viewer::testing::openFrame("-A" + host.text());
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->connected(); }, 90000));

  // The view is started and, before it has had a chance to run, the three
  // keys are pressed from the menu.
  frame->commandAction(command::kRemoteControl)->trigger();
  ASSERT_TRUE(frame->remoteViewHost()->active());
  ASSERT_FALSE(frame->remoteViewHost()->sessionRunning()) << "still starting";
  for (int key : {command::kSendCtrlAltDel, command::kSendAltTab, command::kSendCtrlEsc})
    frame->commandAction(key)->trigger();

  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return frame->connection().phase == ConnectionPhase::kViewing; }, 90000));
  // Ctrl-Alt-Delete is a record of its own; Alt-Tab and Ctrl-Esc are four
  // key records each. All three reach the agent, in the order pressed.
  // A key record as the agent reads it: the key word, low byte first, and
  // the scan code.
  auto record = [](uint16_t keyWord, uint8_t scan) {
    return std::vector<uint8_t>{remoteview::UP_KEY, uint8_t(keyWord), uint8_t(keyWord >> 8), scan};
  };
  auto sequence = [&](uint8_t modifierKey, uint8_t modifierScan, uint8_t key, uint8_t scan) {
    using remoteview::input::kKeyReleaseBit;
    using remoteview::input::kScanReleaseBit;
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& one :
         {record(modifierKey, modifierScan), record(key, scan),
          record(uint16_t(key | kKeyReleaseBit), uint8_t(scan | kScanReleaseBit)),
          record(uint16_t(modifierKey | kKeyReleaseBit),
                 uint8_t(modifierScan | kScanReleaseBit))}) {
      bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
  };
  namespace keys = remoteview::input;
  const std::vector<std::vector<uint8_t>> expected = {
      {remoteview::UP_CTRL_ALT_DEL},
      sequence(keys::kVkMenu, keys::kScanAlt, keys::kVkTab, keys::kScanTab),
      sequence(keys::kVkControl, keys::kScanControl, keys::kVkEscape, keys::kScanEscape)};
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return containsInOrder(viewBytes(host.agent()), expected); }, 30000))
      << "the three keys pressed while the view started reached the agent in order";

  // With the view running, activating it from another process (tool 0), or
  // sending a special key from the toolbar, leaves the keyboard in the view,
  // from wherever the focus was in the frame.
  auto viewFocused = [&] {
    QWidget* focused = frame->focusWidget();
    return focused != nullptr && frame->remoteViewHost()->isAncestorOf(focused);
  };
  struct Case {
    const char* name;
    std::function<void()> activate;
  };
  const Case cases[] = {
      {"tool activation 0",
       [&] {
         auto answered = std::async(std::launch::async, [&] {
           return viewer::activateViewerTool(frame->endpoint()->path(), 0);
         });
         ASSERT_TRUE(QTest::qWaitFor(
             [&] {
               return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
             },
             30000));
         EXPECT_TRUE(answered.get());
       }},
      {"Options > Send Alt-Tab, from the menu's keys",
       [&] {
         QTest::keyClick(frame->focusWidget(), Qt::Key_O, Qt::AltModifier);
         ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
         QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_T);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame->addressBox()->setFocus();
    ASSERT_FALSE(viewFocused());
    c.activate();
    EXPECT_TRUE(QTest::qWaitFor(viewFocused, 10000)) << "the view has the keyboard";
  }

  frame->close();
}

}  // namespace
}  // namespace zel
