// The toolbar's address box: an editable drop-down of the recent addresses.
// Enter or Keypad Enter (or picking an entry) asks the frame to take the
// typed address; Up and Down open the list; Delete removes the selected
// entry of the open list. A selection changed while the list is closed
// (Page Up, Page Down, the wheel) takes that entry too; cancelling the open
// list puts the first entry back. The open list is at most 200 pixels high.
//
// The box itself has the keyboard focus (its edit field is only its focus
// proxy's helper), so the keys are handled where the keyboard delivers them.
#pragma once

#include <QComboBox>
#include <string>
#include <vector>

namespace zel::viewer {

class AddressBox : public QComboBox {
  Q_OBJECT

 public:
  explicit AddressBox(QWidget* parent = nullptr);

  // The box's list, most recent first.
  std::vector<std::string> entries() const;
  void setEntries(const std::vector<std::string>& entries);
  // Puts the address at the top of the list and into the edit field.
  void addAddress(const std::string& address);
  std::string text() const;
  // Puts the text into the edit field; a text with '?' is refused.
  void setText(const std::string& text);

  void showPopup() override;
  void hidePopup() override;

 signals:
  void addressEntered();
  void tabPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Whether cancelling the open list puts the first entry back (the address
  // box's rule; on unless a derived box turns it off).
  void setCancelRestoresFirst(bool on) { cancelRestoresFirst_ = on; }

 private:
  // Handles a key of the box or of its edit field; true when taken.
  bool takeKey(QKeyEvent* key);
  // After the open list closed: unless an entry was picked, the first
  // entry is selected.
  void closeList();

  // Set when an entry is picked; the list's closing comes just before.
  bool picked_ = false;
  bool cancelRestoresFirst_ = true;
};

}  // namespace zel::viewer
