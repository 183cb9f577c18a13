// libchatter.so as the viewer uses it: registered by its registration step,
// created by ProgID, chatting through the real transport and proxy with the
// reference agent's user. Keys and clicks go to the chat window's focused
// widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>

#include "chat/ichattr.h"
#include "platform/components/class_registry.h"
#include "platform/components/component_factory.h"
#include "platform/components/tests/registration_step.h"
#include "platform/registry/tests/registry_dir_fixture.h"
#include "platform/system/identity.h"
#include "refagent/chat_agent_service.h"
#include "tests/connect_test_support.h"
#include "tests/keyboard_text.h"
#include "tests/tool_events_recorder.h"

namespace zel::chat {
namespace {

using components::testing::runRegistrationStep;
using components::testing::testProgramDirectory;
using Recorder = zel::testing::ToolEventsRecorder<IchattrEvents>;
using std::chrono::seconds;

// Cyrillic and Japanese texts, in UTF-8.
const QString kRussian = QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82!");
// The reply goes to the agent's user as UTF-8 bytes; the transcript check below expects the same
// text back.
const std::string kRussianReply = "\xD0\x9A\xD0\xB0\xD0\xBA \xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB0?";
// Five characters, 15 UTF-8 bytes; the long-line test repeats it.
const std::string kJapanese = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF";

// The same codePage goes into this profile and, through ChattingAgent, into the chat service's
// options, so both parts of the agent use one code page.
refagent::AgentProfile agentProfile(uint16_t codePage) {
  refagent::AgentProfile profile;
  profile.version = 0x0801;
  profile.machineName = "DEMO-PC";
  profile.securityType = 0;
  profile.codePage = codePage;
  return profile;
}

// An agent whose user chats as `options` says.
struct ChattingAgent {
  // The constructor overwrites codePage and name in the options, so a caller only chooses how the
  // agent answers.
  explicit ChattingAgent(refagent::ChatAgentOptions options = {}, uint16_t codePage = 1252)
      : host(agentProfile(codePage)) {
    options.codePage = codePage;
    options.name = "DEMO-PC";
    chat = std::make_unique<refagent::ChatAgentService>(host.agent().view(), options);
  }
  zel::testing::AgentHost host;
  std::unique_ptr<refagent::ChatAgentService> chat;
};

class ChatLiveTest : public registry::testing::RegistryDirTest {
 protected:
  // This is set once for the suite, before any test creates a control, and it replaces any value
  // already in the environment.
  static void SetUpTestSuite() { setenv("ZEL_RELAY_REPLY_TIMEOUT_MS", "3000", 1); }
  void SetUp() override {
    RegistryDirTest::SetUp();
    // Each test registers libchatter.so in its own registry directory before creating the control
    // by "Chat.Chat.1".
    ASSERT_EQ(runRegistrationStep({(testProgramDirectory() / "libchatter.so").string()}), 0);
    control = components::create<Ichattr>("Chat.Chat.1");
    ASSERT_TRUE(control);
    control->widget()->resize(500, 300);
    control->widget()->show();
    // The recorder fills events.started and events.ended. The cookie is kept so TearDown can
    // Unadvise while the control still exists.
    cookie = control->Advise(&events);
  }
  void TearDown() override {
    if (control) control->Unadvise(cookie);
    control.reset();
    RegistryDirTest::TearDown();
  }

  template <typename T>
  T* part(const char* name) const {
    return control->widget()->findChild<T*>(name);
  }
  QString transcript() const { return part<QPlainTextEdit>("transcript")->toPlainText(); }
  // Starts a chat with `agent` and waits for it to be accepted.
  void startWith(ChattingAgent& agent) {
    control->SetClientAddress(0, agent.host.text().c_str());
    ASSERT_EQ(control->StartSession(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.started.empty(); }, 60000));
    // A single started event with 0 means accepted; the refused and silent answers are tested on
    // their own.
    ASSERT_EQ(events.started, std::vector<int32_t>{0});
  }
  // The operator types a line into the focused input box and clicks Send.
  void typeAndSend(const QString& text) {
    QWidget* focused = QApplication::focusWidget();
    // The start must already have put focus on the input box, so the typed keys land there.
    ASSERT_EQ(focused, part<QPlainTextEdit>("input"));
    zel::testing::typeText(focused, text);
    QTest::mouseClick(part<QPushButton>("send"), Qt::LeftButton);
  }

  components::ComponentPtr<Ichattr> control;
  Recorder events;
  uint32_t cookie = 0;
  // Transcript lines name the console with at most 15 characters of its computer name.
  const std::string local = system::computerName().substr(0, 15);
};

TEST_F(ChatLiveTest, TheRegistrationNamesTheClassAndItsLibrary) {
  // A differently-cased versioned name and a name without a version both resolve to kClassId.
  EXPECT_EQ(components::classIdFromProgId("Chat.chat.1"), kClassId);
  EXPECT_EQ(components::classIdFromProgId("Chatt.chat"), kClassId);
  EXPECT_EQ(components::serverLibraryOf(kClassId)->filename(), "libchatter.so");
}

TEST_F(ChatLiveTest, StartWithoutAnAddressStartsNothing) {
  // No address was set, so the call fails with kNoAddress. The 100 ms wait shows that no started
  // event follows later.
  EXPECT_EQ(control->StartSession(), kNoAddress);
  QTest::qWait(100);
  EXPECT_TRUE(events.started.empty());
}

TEST_F(ChatLiveTest, TextsCrossBothWaysInTheAgentsCodePageAndTheAgentEndsTheChat) {
  ChattingAgent agent({}, 1251);
  startWith(agent);
  EXPECT_EQ(part<QPushButton>("start")->text(), "&Stop");
  typeAndSend(kRussian);
  // The agent receives the console's name, "(Remote)" and CRLF twice. The console's own copy reads
  // "(Local)" with two LFs, as expected shows.
  const std::string line = local + "(Remote): " + kRussian.toStdString() + "\r\n\r\n";
  ASSERT_TRUE(agent.chat->waitFor([&](const auto& c) { return !c.lines.empty(); }, seconds(30)));
  EXPECT_EQ(agent.chat->counters().lines.front(), line);
  // The agent echoes the text; once the echo is shown, its user types a
  // reply of its own (typed earlier, it could overtake the echo).
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return transcript().contains(QStringLiteral("DEMO-PC(Remote): ") + kRussian); },
      30000));
  ASSERT_TRUE(agent.chat->type(kRussianReply));
  // The transcript holds three blocks, each closed by a blank line: the local line, the agent's
  // echo, then the reply.
  const QString expected = QString::fromStdString(local + "(Local): ") + kRussian + "\n\n" +
                           "DEMO-PC(Remote): " + kRussian + "\n\n" +
                           QString::fromStdString("DEMO-PC(Remote): " + kRussianReply + "\n\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return transcript() == expected; }, 30000))
      << transcript().toStdString();

  char name[64] = "unchanged";
  control->GetClientComputerName(name, sizeof name);
  EXPECT_STRCASEEQ(name, "DEMO-PC");
  // The buffer is reset so the second call has to write the name again.
  std::strcpy(name, "unchanged");
  control->GetClientComputerName(name, sizeof name);
  EXPECT_STRCASEEQ(name, "DEMO-PC") << "every call while the chat runs";

  // An end from the agent gives one ended event, the Start label again, and a read-only input box.
  ASSERT_TRUE(agent.chat->end());
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.ended == 1; }, 30000));
  EXPECT_EQ(part<QPushButton>("start")->text(), "&Start");
  EXPECT_TRUE(part<QPlainTextEdit>("input")->isReadOnly());
}

TEST_F(ChatLiveTest, ALongJapaneseLineGoesInChunksBetweenCharacters) {
  ChattingAgent agent({}, 932);
  startWith(agent);
  std::string text;
  // The loop stops at exactly 60000 bytes (4000 repetitions), which is 20000 characters and 40000
  // bytes in code page 932.
  while (text.size() < 3 * 20000)
    text += kJapanese;  // 5 characters, 2 bytes each in code page 932
  // The text is set directly rather than typed key by key.
  part<QPlainTextEdit>("input")->setPlainText(QString::fromStdString(text));
  QTest::mouseClick(part<QPushButton>("send"), Qt::LeftButton);
  ASSERT_TRUE(agent.chat->waitFor([&](const auto& c) { return !c.lines.empty(); }, seconds(30)));
  const auto counters = agent.chat->counters();
  EXPECT_EQ(counters.lines.front(), local + "(Remote): " + text + "\r\n\r\n");
  // A 40000-byte line makes two chunks. The first is 32762 or 32763 bytes because a chunk may not
  // split a two-byte character, so where it ends depends on the character boundary.
  ASSERT_EQ(counters.chunkSizes.size(), 2u);
  EXPECT_LE(counters.chunkSizes[0], 32763u);
  EXPECT_GE(counters.chunkSizes[0], 32762u);
}

TEST_F(ChatLiveTest, TheOperatorEndsTheChat) {
  ChattingAgent agent;
  startWith(agent);
  // Stopping from the operator's side gives the agent one end and the control one ended event.
  ASSERT_EQ(control->StopSession(), 0);
  EXPECT_TRUE(agent.chat->waitFor([](const auto& c) { return c.ends == 1; }, seconds(30)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.ended == 1; }, 30000));
  EXPECT_EQ(part<QPushButton>("start")->text(), "&Start");
  // Starting again with the same agent runs a new chat.
  ASSERT_EQ(control->StartSession(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.started.size() == 2; }, 60000));
  EXPECT_EQ(events.started.back(), 0);
  EXPECT_TRUE(agent.chat->waitFor([](const auto& c) { return c.starts == 2; }, seconds(30)));
}

TEST_F(ChatLiveTest, ARefusedChatEndsWithoutStarting) {
  refagent::ChatAgentOptions refusing;
  // A refusal gives an ended event with no started event before it.
  refusing.answer = refagent::ChatAnswer::kRefuse;
  ChattingAgent agent(refusing);
  control->SetClientAddress(0, agent.host.text().c_str());
  ASSERT_EQ(control->StartSession(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.ended == 1; }, 60000));
  EXPECT_TRUE(events.started.empty());
  EXPECT_EQ(part<QPushButton>("start")->text(), "&Start");
}

TEST_F(ChatLiveTest, HostileMessagesAreDroppedAndWhatFollowsStillArrives) {
  ChattingAgent agent;
  startWith(agent);
  auto& view = agent.host.agent().view();
  // Two texts in one body, shown in order.
  const std::vector<uint8_t> two = {0xBD, 8, 0, 1, 2, 'o', 'n', 'e',
                                    0xBD, 8, 0, 1, 2, 't', 'w', 'o'};
  ASSERT_TRUE(view.send(two));
  ASSERT_TRUE(QTest::qWaitFor([&] { return transcript() == "onetwo"; }, 30000))
      << transcript().toStdString();
  // A zero length, a length past the body, an unknown kind and a flood of
  // text without any zero byte.
  ASSERT_TRUE(view.send(std::vector<uint8_t>{0xBD, 0, 0, 1, 2, 'x', 'x'}));
  ASSERT_TRUE(view.send(std::vector<uint8_t>{0xBD, 0xFF, 0xFF, 1, 2, 'y'}));
  ASSERT_TRUE(view.send(std::vector<uint8_t>{0xBD, 5, 0, 1, 7}));
  // Kind 2 followed by 31999 'f' bytes with no zero byte, sent three times; sendToChannel adds the
  // header.
  std::vector<uint8_t> flood = {2};
  flood.resize(32000, 'f');
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(view.sendToChannel(1, flood));
  // Text typed after the hostile traffic must still arrive, which shows the chat recovered.
  ASSERT_TRUE(agent.chat->type("still here"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return transcript().endsWith("DEMO-PC(Remote): still here\n\n"); }, 30000));
  // Neither malformed message left any of its letters in the transcript.
  EXPECT_EQ(transcript().count('x') + transcript().count('y'), 0);
  EXPECT_TRUE(events.ended == 0) << "the chat goes on";
}

TEST_F(ChatLiveTest, AChatWithAnotherAgentClearsTheUnsentText) {
  ChattingAgent first;
  ChattingAgent second;
  startWith(first);
  // Typed but never sent, so it stays in the input box.
  QTest::keyClicks(QApplication::focusWidget(), "draft");
  control->StopSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.ended == 1; }, 30000));
  // The same agent again keeps it.
  ASSERT_EQ(control->StartSession(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.started.size() == 2; }, 60000));
  // Starting again with the same address keeps the unsent draft.
  EXPECT_EQ(part<QPlainTextEdit>("input")->toPlainText(), "draft");
  control->StopSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.ended == 2; }, 30000));
  // A different address clears the input when the chat starts.
  control->SetClientAddress(0, second.host.text().c_str());
  ASSERT_EQ(control->StartSession(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.started.size() == 3; }, 60000));
  EXPECT_TRUE(part<QPlainTextEdit>("input")->toPlainText().isEmpty());
}

TEST_F(ChatLiveTest, ALostConnectionEndsTheChat) {
  ChattingAgent agent;
  startWith(agent);
  // The connection drop is detected only by the transport, so the wait here is 90 s.
  agent.host.agent().view().resetConnection();
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.ended == 1; }, 90000));
  EXPECT_EQ(part<QPushButton>("start")->text(), "&Start");
}

}  // namespace
}  // namespace zel::chat
