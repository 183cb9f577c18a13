// The toolbar's address box: an editable drop-down of the recent addresses.
// Enter or Keypad Enter (or picking an entry) asks the frame to take the
// typed address; Up and Down open the list; Delete removes the selected
// entry of the open list.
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

 signals:
  void addressEntered();
  void tabPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Handles a key of the box or of its edit field; true when taken.
  bool takeKey(QKeyEvent* key);
};

}  // namespace zel::viewer
