// The chat window: the transcript above, the input box at the bottom left
// and the Start/Stop, Save and Send buttons stacked at the bottom right.
//
// The window keeps the texts and the operator's rules (what Send, Start/Stop
// and Save do, the limits of both boxes); the session is the control's,
// reached through the Actions given at creation.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace zel::chat {

class ChatWindow final : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    // Whether a session was started since the control was made, and whether
    // it runs (accepted and not ended).
    std::function<bool()> sessionStarted;
    std::function<bool()> running;
    std::function<void()> startSession;
    std::function<void()> stopSession;
    // Sends one formatted line (UTF-8) to the agent.
    std::function<void(const std::string&)> sendLine;
  };

  // Characters each box holds at most, and the transcript's size at which it
  // is cleared (after offering to save it).
  static constexpr qsizetype kInputLimit = 65280;
  static constexpr qsizetype kTranscriptLimit = 261120;

  explicit ChatWindow(Actions actions, QWidget* parent = nullptr);

  // The session's state as the window shows it.
  void setRunning(bool running);
  // Appends the agent's text at the end of the transcript, as plain text.
  void appendRemoteText(const QString& text);
  // Clears the unsent text (a chat with another agent begins).
  void clearInput();
  // Writes the transcript to `path` (replaced), lines ended by CR LF;
  // false when the file cannot be written.
  bool saveTranscript(const QString& path) const;
  // The transcript's size: the sum of the lengths of its lines.
  qsizetype transcriptSize() const;

  QPlainTextEdit* transcript() const { return transcript_; }
  QPlainTextEdit* input() const { return input_; }
  QPushButton* startButton() const { return start_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* sendButton() const { return send_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void send();
  void startOrStop();
  void saveWithDialog();
  void transcriptChanged();
  void inputChanged();
  // Offers to save the full transcript, then clears it.
  void transcriptFull();
  void appendAtEnd(const QString& text);
  // Appends the agent text held during a prompt, once no prompt is open.
  void releaseHeldText();
  void setSendEnabled(bool enabled);
  void setInputLook(bool editable);
  void layOut();

  Actions actions_;
  QPlainTextEdit* transcript_;
  QPlainTextEdit* input_;
  QPushButton* start_;
  QPushButton* save_;
  QPushButton* send_;
  QString localName_;
  bool prompting_ = false;  // a message box of this window is open
  QString held_;            // agent text that came while a prompt was open
};

}  // namespace zel::chat
