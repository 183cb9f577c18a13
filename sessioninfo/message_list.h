// The control's list of session messages: one column "Session messages",
// one line per message with the icon of its kind and its time of day, a
// pop-up for messages flagged for one, the whole text in a dialog on double
// click or Enter, a context menu to clear or save the list, and the key
// combination that switches the transport's diagnostics.
#pragma once

#include <QTreeWidget>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "sessioninfo/message_entry.h"

class QKeyEvent;
class QContextMenuEvent;

namespace zel::sessinfo {

class MessageList : public QTreeWidget {
  Q_OBJECT

 public:
  explicit MessageList(QWidget* parent = nullptr);

  // Adds the message at the end; shows a pop-up when its flags ask for one.
  void addMessage(const MessageEntry& entry);
  void clearMessages();
  // The texts of all lines, in list order, without their times.
  std::vector<std::string> texts() const;
  // The text of one line, without its time.
  std::string messageText(int row) const;
  // The line as shown: time of day, a blank, the text.
  QString lineText(int row) const;

  // The lines a saved file holds: time of day, kind and text of each.
  std::vector<std::string> savedLines() const;

  // Writes the saved lines to the file; an empty name asks the operator for
  // one, offering a name made of `sessionAddress` and the time (nothing is
  // written when the operator cancels). False when the file could not be
  // written.
  bool saveMessages(const QString& fileName);
  void setSessionAddress(std::string address) { sessionAddress_ = std::move(address); }

 signals:
  // The diagnostic key combination was typed.
  void diagnosticToggleRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showMessageText(QTreeWidgetItem* item);
  void showPopUp(const MessageEntry& entry);
  QString askForFileName();

  // The list's creation, which the times of the lines are counted from.
  const uint32_t creationTick_;
  const int64_t creationTimeOfDayMs_;
  const QString timePattern_;

  std::string sessionAddress_;
  bool mKeyHeld_ = false;
  bool leftShiftHeld_ = false;
};

}  // namespace zel::sessinfo
