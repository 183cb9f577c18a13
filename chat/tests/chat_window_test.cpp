// The chat window as the operator uses it: keys and clicks go to the focused
// widget, message boxes are answered by clicking their buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <string>
#include <vector>

#include "chat/chat_window.h"
#include "platform/system/identity.h"

namespace zel::chat {
namespace {

// Clicks `button` of the next message box once it is open; its text lands
// in `text`.
void answerNextMessageBox(QMessageBox::StandardButton button, QString* text = nullptr) {
  // The zero-delay timer fires only on a later pass of the event loop, so it is armed before the
  // call that opens the box and then finds that box as the active modal widget.
  QTimer::singleShot(0, [button, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A failed assertion here returns from this lambda only, so by itself it ends no test.
    ASSERT_NE(box, nullptr) << "no message box is open";
    // The text is copied before the click, since the click answers and closes the box.
    if (text != nullptr) *text = box->text();
    // Null when the box does not show that standard button.
    QAbstractButton* chosen = box->button(button);
    ASSERT_NE(chosen, nullptr);
    QTest::mouseClick(chosen, Qt::LeftButton);
  });
}

class ChatWindowTest : public ::testing::Test {
 protected:
  // The callbacks read and count the fixture's fields below, so each test sets what the control
  // reports and checks what the window asked for.
  void SetUp() override {
    ChatWindow::Actions actions;
    actions.sessionStarted = [this] { return started; };
    actions.running = [this] { return running; };
    actions.startSession = [this] { ++starts; };
    actions.stopSession = [this] { ++stops; };
    actions.sendLine = [this](const std::string& line) { sent.push_back(line); };
    window = std::make_unique<ChatWindow>(actions);
    window->resize(500, 300);
    window->show();
    window->activateWindow();
    // Keys and clicks need a shown, exposed window; a failed wait here stops the test before its
    // body runs.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // The chat runs, as the control reports it.
  void run() {
    // The fields are set too, so what the callbacks report matches the state given to setRunning.
    started = true;
    running = true;
    window->setRunning(true);
  }
  // Types into whatever has the focus, as a keyboard would.
  void type(const QString& text) {
    // Keys go to the focused widget, so a test that types also relies on focus being where it
    // checks.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClicks(focused, text);
  }
  QString transcript() const { return window->transcript()->toPlainText(); }

  bool started = false;
  bool running = false;
  int starts = 0;
  int stops = 0;
  std::vector<std::string> sent;
  std::unique_ptr<ChatWindow> window;
  // Lines are prefixed with the computer name cut to its first 15 characters, so a longer name is
  // cut the same way here.
  const QString local = QString::fromStdString(system::computerName()).left(15);
};

TEST_F(ChatWindowTest, BeforeTheChatRunsOnlyStartIsOffered) {
  EXPECT_TRUE(window->startButton()->isEnabled());
  EXPECT_EQ(window->startButton()->text(), "&Start");
  EXPECT_FALSE(window->sendButton()->isEnabled());
  EXPECT_FALSE(window->saveButton()->isEnabled());
  EXPECT_TRUE(window->input()->isReadOnly());
  // With sessionStarted reporting false, a click on Start never reaches startSession.
  QTest::mouseClick(window->startButton(), Qt::LeftButton);
  EXPECT_EQ(starts, 0) << "no session was started since the control was made";
}

TEST_F(ChatWindowTest, TypedTextIsShownAsLocalAndSentAsRemoteLine) {
  run();
  EXPECT_EQ(window->startButton()->text(), "&Stop");
  EXPECT_EQ(QApplication::focusWidget(), window->input());
  type("Hello there");
  EXPECT_TRUE(window->sendButton()->isEnabled());
  EXPECT_TRUE(window->sendButton()->isDefault());
  QTest::mouseClick(window->sendButton(), Qt::LeftButton);
  // The local copy is marked Local and ends with two newlines; the copy sent out is marked Remote
  // and uses CR LF instead.
  EXPECT_EQ(transcript(), local + "(Local): Hello there\n\n");
  EXPECT_TRUE(window->input()->toPlainText().isEmpty());
  EXPECT_FALSE(window->sendButton()->isEnabled());
  EXPECT_TRUE(window->saveButton()->isEnabled());
  EXPECT_EQ(sent, std::vector<std::string>{local.toStdString() + "(Remote): Hello there\r\n\r\n"});
  EXPECT_EQ(QApplication::focusWidget(), window->input());
  // Enter in the input box starts a new line of the same text.
  type("a");
  // Return in the input box adds a line break instead of pressing the default Send button.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  type("b");
  QTest::mouseClick(window->sendButton(), Qt::LeftButton);
  // The break inside the text goes out as CR LF: "a", CR LF, "b", then the closing pair of CR LF.
  EXPECT_EQ(sent.back(), local.toStdString() + "(Remote): a\r\nb\r\n\r\n");
}

TEST_F(ChatWindowTest, AgentTextGoesAtTheEndAsPlainTextWhereverTheSelectionIs) {
  run();
  window->appendRemoteText("AGENT(Remote): first\r\n\r\n");
  // The operator selects the start of the transcript.
  QTextCursor cursor = window->transcript()->textCursor();
  // Positions 0 to 5 select the first five characters, leaving the cursor away from the end.
  cursor.setPosition(0);
  cursor.setPosition(5, QTextCursor::KeepAnchor);
  window->transcript()->setTextCursor(cursor);
  window->appendRemoteText("<b>bold?</b>\r\n");
  // The CR LF pairs arrive as plain newlines, and the tags are kept as literal characters.
  EXPECT_EQ(transcript(), "AGENT(Remote): first\n\n<b>bold?</b>\n");
}

TEST_F(ChatWindowTest, AcceptedStartClearsTheTranscriptButKeepsUnsentText) {
  run();
  window->appendRemoteText("old\n");
  type("draft");
  // Stopping and then running again stands for a newly accepted session.
  window->setRunning(false);
  EXPECT_FALSE(window->sendButton()->isEnabled());
  window->setRunning(true);
  EXPECT_TRUE(transcript().isEmpty());
  EXPECT_EQ(window->input()->toPlainText(), "draft");
  EXPECT_TRUE(window->sendButton()->isEnabled()) << "unsent text can go at once";
  // clearInput empties the box that the restart left alone.
  window->clearInput();
  EXPECT_TRUE(window->input()->toPlainText().isEmpty());
}

TEST_F(ChatWindowTest, StopWithUnsentTextAsksFirst) {
  run();
  type("not yet sent");
  QString asked;
  // No keeps the session and the unsent text; the box's text is checked once the click returns.
  answerNextMessageBox(QMessageBox::No, &asked);
  QTest::mouseClick(window->startButton(), Qt::LeftButton);
  EXPECT_EQ(asked,
            "Do you want to stop this chat session?\nIf the session is closed, unsent data will be "
            "lost.");
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(window->input()->toPlainText(), "not yet sent");

  answerNextMessageBox(QMessageBox::Yes);
  // Yes both stops the session and throws the unsent text away.
  QTest::mouseClick(window->startButton(), Qt::LeftButton);
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(window->input()->toPlainText().isEmpty());

  // Without unsent text Stop stops at once; after the end Start starts.
  running = false;
  window->setRunning(false);
  QTest::mouseClick(window->startButton(), Qt::LeftButton);
  EXPECT_EQ(starts, 1);
}

TEST_F(ChatWindowTest, InputOverItsLimitIsRefusedAndCleared) {
  run();
  QString warned;
  answerNextMessageBox(QMessageBox::Ok, &warned);
  // One character over the limit brings up the warning armed above, and the whole insert is
  // removed rather than cut to fit.
  window->input()->insertPlainText(QString(ChatWindow::kInputLimit + 1, 'x'));
  EXPECT_TRUE(warned.startsWith("Not all the data will fit in the edit control."));
  EXPECT_TRUE(window->input()->toPlainText().isEmpty());
  // Exactly the limit is taken.
  window->input()->insertPlainText(QString(ChatWindow::kInputLimit, 'y'));
  EXPECT_EQ(window->input()->toPlainText().size(), ChatWindow::kInputLimit);
}

TEST_F(ChatWindowTest, AFloodOfAgentTextClearsTheFullTranscriptAfterAsking) {
  run();
  // Each line is 32,000 characters plus a newline, so eight of them stay under the limit.
  const QString line = QString(32000, 'z') + "\n";
  for (int i = 0; i < 8; ++i)
    window->appendRemoteText(line);
  ASSERT_LT(window->transcriptSize(), ChatWindow::kTranscriptLimit);
  window->appendRemoteText(line);  // the transcript holds 256,000: still room
  // After the ninth line, the room left is at most one line's length.
  ASSERT_GE(window->transcriptSize(), ChatWindow::kTranscriptLimit - 32000);
  QString asked;
  // Answering No still clears the transcript, which then holds only the new text.
  answerNextMessageBox(QMessageBox::No, &asked);
  window->appendRemoteText("after\n");
  EXPECT_TRUE(asked.startsWith("The trancript of this chat session is too long"));
  EXPECT_EQ(transcript(), "after\n") << "cleared, and the new text kept";
}

TEST_F(ChatWindowTest, TheTranscriptIsSavedWithCrLfLines) {
  run();
  type("one");
  QTest::mouseClick(window->sendButton(), Qt::LeftButton);
  // The remote text carries non-ASCII bytes, which must reach the file unchanged.
  window->appendRemoteText("P\xC3\xA9ter(Remote): two\r\n\r\n");
  QTemporaryDir dir;
  const QString path = dir.filePath("chat.txt");
  ASSERT_TRUE(window->saveTranscript(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Local lines shown with plain newlines in the window are written with CR LF, like the remote
  // text.
  EXPECT_EQ(file.readAll().toStdString(),
            local.toStdString() + "(Local): one\r\n\r\nP\xC3\xA9ter(Remote): two\r\n\r\n");
  // A path inside a folder that does not exist makes saving return false; the temporary folder is
  // removed when dir goes out of scope.
  EXPECT_FALSE(window->saveTranscript(dir.filePath("missing/folder/chat.txt")));
}

}  // namespace
}  // namespace zel::chat
