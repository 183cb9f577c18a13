// A chat the agent never answers: after the 10 s acceptance time the control
// reports SessionStarted(-1) and the window offers Start again. A test of its
// own, as it takes the whole acceptance time.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <chrono>

#include "chat/ichattr.h"
#include "platform/components/component_factory.h"
#include "platform/components/tests/registration_step.h"
#include "platform/registry/tests/registry_dir_fixture.h"
#include "refagent/chat_agent_service.h"
#include "tests/connect_test_support.h"
#include "tests/tool_events_recorder.h"

namespace zel::chat {
namespace {

using components::testing::runRegistrationStep;
using components::testing::testProgramDirectory;

class ChatAcceptanceTest : public registry::testing::RegistryDirTest {};

TEST_F(ChatAcceptanceTest, AnAgentThatNeverAcceptsEndsTheChatAfterTenSeconds) {
  // The library is registered before create runs, so that kProgId resolves to the class it
  // provides.
  ASSERT_EQ(runRegistrationStep({(testProgramDirectory() / "libchatter.so").string()}), 0);
  refagent::AgentProfile profile;
  profile.securityType = 0;
  zel::testing::AgentHost host(profile);
  refagent::ChatAgentOptions silent;
  // kSilent lets the agent receive the start and never answer it, so only the control's acceptance
  // time can end the wait.
  silent.answer = refagent::ChatAnswer::kSilent;
  refagent::ChatAgentService chat(host.agent().view(), silent);

  auto control = components::create<Ichattr>(kProgId);
  ASSERT_TRUE(control);
  control->widget()->show();
  zel::testing::ToolEventsRecorder<IchattrEvents> events;
  const uint32_t cookie = control->Advise(&events);
  control->SetClientAddress(0, host.text().c_str());
  ASSERT_EQ(control->StartSession(), 0);
  ASSERT_TRUE(chat.waitFor([](const auto& c) { return c.starts == 1; }, std::chrono::seconds(60)));
  // The clock starts once the agent has seen the start, so connection time is not counted. The
  // check allows 9 s rather than 10 to give timers a second of slack.
  const auto startSeen = std::chrono::steady_clock::now();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !events.started.empty(); }, 60000));
  EXPECT_GE(std::chrono::steady_clock::now() - startSeen, std::chrono::seconds(9))
      << "not before the acceptance time";
  // Exactly one started event is recorded, and it carries kNotAccepted; the test requires no ended
  // event.
  EXPECT_EQ(events.started, std::vector<int32_t>{kNotAccepted});
  EXPECT_EQ(control->widget()->findChild<QPushButton*>("start")->text(), "&Start");
  // The buffer is filled beforehand so the check proves that no chat leaves it untouched.
  char name[32] = "unchanged";
  control->GetClientComputerName(name, sizeof name);
  EXPECT_STREQ(name, "unchanged");
  control->Unadvise(cookie);
}

}  // namespace
}  // namespace zel::chat
