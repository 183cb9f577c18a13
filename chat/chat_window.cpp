/*
 * A Qt widget holding the transcript, the input box and three buttons, which carries out the
 * operator's rules while leaving the session itself to the caller's Actions. Agent text that
 * arrives while one of the window's own dialogs is open goes into held_, guarded by prompting_,
 * and is appended by releaseHeldText once the dialog closes. Send stays enabled only while the
 * input is editable and not empty, and it decides whether Start/Stop first asks about unsent text.
 * The transcript is cleared at the start of each run and whenever it reaches kTranscriptLimit,
 * after offering to save it.
 */
#include "chat/chat_window.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <utility>

#include "chat/chat_texts.h"
#include "platform/system/identity.h"

namespace zel::chat {

namespace {

constexpr int kMargin = 5;
// The computer name is cut to 15 characters before it goes into either prefix.
constexpr int kLocalNameLimit = 15;

QString qText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString qText(uint32_t number) {
  return qText(chatText(number));
}

// Line breaks as the transcript keeps them (one "\n" for CR LF, CR or LF).
QString plainLines(QString text) {
  // CR LF must be replaced first; otherwise "\r\n" would become "\n\n", two breaks.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace

ChatWindow::ChatWindow(Actions actions, QWidget* parent)
    : QWidget(parent),
      actions_(std::move(actions)),
      transcript_(new QPlainTextEdit(this)),
      input_(new QPlainTextEdit(this)),
      start_(new QPushButton(qText(text_number::kStart), this)),
      save_(new QPushButton(qText(text_number::kSave), this)),
      send_(new QPushButton(qText(text_number::kSend), this)) {
  setObjectName("chatWindow");
  transcript_->setObjectName("transcript");
  input_->setObjectName("input");
  start_->setObjectName("start");
  save_->setObjectName("save");
  send_->setObjectName("send");
  transcript_->setReadOnly(true);
  transcript_->setUndoRedoEnabled(false);
  input_->setTabChangesFocus(true);
  save_->setEnabled(false);
  send_->setEnabled(false);
  send_->setDefault(true);
  // The input starts read-only with Send disabled until setRunning(true).
  setInputLook(false);
  localName_ = QString::fromStdString(system::computerName()).left(kLocalNameLimit);
  connect(send_, &QPushButton::clicked, this, &ChatWindow::send);
  connect(start_, &QPushButton::clicked, this, &ChatWindow::startOrStop);
  connect(save_, &QPushButton::clicked, this, &ChatWindow::saveWithDialog);
  connect(transcript_, &QPlainTextEdit::textChanged, this, &ChatWindow::transcriptChanged);
  connect(input_, &QPlainTextEdit::textChanged, this, &ChatWindow::inputChanged);
  setFocusProxy(start_);
  layOut();
}

void ChatWindow::setInputLook(bool editable) {
  input_->setReadOnly(!editable);
  QPalette palette = input_->palette();
  // A read-only input is painted in the button colour, and focus goes to Start/Stop instead.
  palette.setColor(QPalette::Base, editable ? this->palette().color(QPalette::Base)
                                            : this->palette().color(QPalette::Button));
  input_->setPalette(palette);
  setFocusProxy(editable ? static_cast<QWidget*>(input_) : start_);
}

void ChatWindow::setSendEnabled(bool enabled) {
  send_->setEnabled(enabled);
  // Swapping the default button makes Enter press Send while there is text to send, and Start/Stop
  // otherwise.
  send_->setDefault(enabled);
  start_->setDefault(!enabled);
}

void ChatWindow::setRunning(bool running) {
  setInputLook(running);
  start_->setText(qText(running ? text_number::kStop : text_number::kStart));
  start_->setFocus();
  if (running) {
    transcript_->clear();
    input_->setFocus();
    save_->setEnabled(false);
    // Text typed before the run began can be sent at once.
    if (!input_->document()->isEmpty())
      setSendEnabled(true);
    else
      send_->setEnabled(false);
  } else {
    setSendEnabled(false);
  }
}

qsizetype ChatWindow::transcriptSize() const {
  const QTextDocument* document = transcript_->document();
  // characterCount includes one separator per block, so subtracting blockCount leaves the line
  // lengths: "ab\ncd" has 6 characters in 2 blocks, giving 4, and an empty document gives 1 - 1 =
  // 0.
  return std::max<qsizetype>(0, document->characterCount() - document->blockCount());
}

void ChatWindow::appendAtEnd(const QString& text) {
  QTextCursor cursor(transcript_->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  // The text always goes at the document's end, whatever the operator selected, and the view
  // scrolls to the bottom.
  transcript_->verticalScrollBar()->setValue(transcript_->verticalScrollBar()->maximum());
}

void ChatWindow::appendRemoteText(const QString& text) {
  const QString lines = plainLines(text);
  if (prompting_) {
    // Kept until the prompt is answered, at most a transcript's worth.
    held_ += lines.left(kTranscriptLimit - held_.size());
    return;
  }
  if (transcriptSize() >= kTranscriptLimit) {
    // The new text waits in held_ while the transcript is cleared, then is appended after the
    // prompt.
    held_ = lines.left(kTranscriptLimit);
    transcriptFull();
    return;
  }
  appendAtEnd(lines);
}

void ChatWindow::clearInput() {
  input_->clear();
}

void ChatWindow::send() {
  const QString text = input_->toPlainText();
  if (text.isEmpty()) return;
  input_->clear();
  setSendEnabled(false);
  appendAtEnd(qText(chatText(text_number::kLocalPrefix, localName_.toStdString())) + text + "\n\n");
  // The line goes to the agent even when the transcript is full: clearing
  // the transcript must not lose what the operator typed.
  if (transcriptSize() >= kTranscriptLimit) {
    transcriptFull();
  } else {
    input_->setFocus();
  }
  if (actions_.sessionStarted && actions_.sessionStarted() && actions_.sendLine) {
    QString line = text;
    // Input "hi\nyo" goes out as the remote prefix, then "hi\r\nyo\r\n\r\n"; the local transcript
    // keeps "\n" breaks.
    line.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    actions_.sendLine(chatText(text_number::kRemotePrefix, localName_.toStdString()) +
                      line.toStdString() + "\r\n\r\n");
  }
}

void ChatWindow::startOrStop() {
  if (!actions_.sessionStarted || !actions_.sessionStarted()) return;
  // An enabled Send means unsent text, so the operator is asked first; a No keeps the session and
  // the text.
  if (send_->isEnabled()) {
    prompting_ = true;
    const auto answer = QMessageBox::question(this, qText(text_number::kCaption),
                                              qText(text_number::kStopWithUnsentText),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    prompting_ = false;
    releaseHeldText();
    if (answer != QMessageBox::Yes) {
      input_->setFocus();
      return;
    }
    input_->clear();
    setSendEnabled(false);
  }
  if (actions_.running && actions_.running()) {
    actions_.stopSession();
  } else {
    actions_.startSession();
  }
}

bool ChatWindow::saveTranscript(const QString& path) const {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QString text = transcript_->toPlainText();
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  const QByteArray bytes = text.toUtf8();
  // True only when every byte of the UTF-8 text was written.
  return file.write(bytes) == bytes.size();
}

void ChatWindow::saveWithDialog() {
  const QString filter = qText(text_number::kTextFiles) + " (*.txt)";
  QFileDialog dialog(this, QString(), QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("txt");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ReadOnly, false);
  // Agent text arriving while the dialog runs its own event loop is held rather than appended.
  prompting_ = true;
  const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  prompting_ = false;
  // A file that cannot be written is skipped without a word.
  if (chosen) (void)saveTranscript(dialog.selectedFiles().front());
  input_->setFocus();
  releaseHeldText();
}

void ChatWindow::transcriptFull() {
  prompting_ = true;
  const auto answer =
      QMessageBox::warning(this, qText(text_number::kCaption), qText(text_number::kTranscriptFull),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  prompting_ = false;
  if (answer == QMessageBox::Yes) saveWithDialog();
  // The transcript is cleared whatever the answer.
  transcript_->clear();
  releaseHeldText();
}

void ChatWindow::releaseHeldText() {
  // held_ is emptied before the append, so the text can be held again if another prompt opens.
  if (!held_.isEmpty() && !prompting_) appendRemoteText(std::exchange(held_, QString()));
}

void ChatWindow::transcriptChanged() {
  save_->setEnabled(!transcript_->document()->isEmpty());
}

void ChatWindow::inputChanged() {
  const QTextDocument* document = input_->document();
  // characterCount less one is the number of typed characters: 65281 of them clear the whole input
  // after the warning.
  if (document->characterCount() - 1 > kInputLimit) {
    prompting_ = true;
    QMessageBox::warning(this, qText(text_number::kCaption), qText(text_number::kInputTooLong));
    prompting_ = false;
    input_->clear();
    releaseHeldText();
    return;
  }
  const bool empty = document->isEmpty();
  // Send is enabled only while the input is editable, that is, while running.
  if (!empty && !send_->isEnabled() && !input_->isReadOnly()) {
    setSendEnabled(true);
  } else if (empty && send_->isEnabled()) {
    setSendEnabled(false);
  }
}

void ChatWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

void ChatWindow::layOut() {
  const QSize button =
      save_->sizeHint().expandedTo(start_->sizeHint()).expandedTo(send_->sizeHint());
  // With buttons 30 pixels tall, for example, the input is 100 high and the buttons sit at its
  // top, 35 pixels apart.
  const int inputHeight = 3 * button.height() + 10;
  const int w = width();
  const int h = height();
  const int buttonsLeft = std::max(kMargin, w - kMargin - button.width());
  const int inputTop = std::max(kMargin, h - kMargin - inputHeight);
  transcript_->setGeometry(kMargin, kMargin, std::max(0, w - 2 * kMargin),
                           std::max(0, inputTop - 2 * kMargin));
  input_->setGeometry(kMargin, inputTop, std::max(0, buttonsLeft - 2 * kMargin), inputHeight);
  int y = inputTop;
  for (QPushButton* b : {start_, save_, send_}) {
    b->setGeometry(buttonsLeft, y, button.width(), button.height());
    y += button.height() + 5;
  }
}

}  // namespace zel::chat
