// The Hotkey Settings dialog: six hotkey fields for entries 0 to 5 of the
// hotkey table (the fifth being the keyboard's release and capture). OK
// (or Enter) refuses a hotkey given twice (the message names the problem and
// the focus goes to the second field that holds it); otherwise the table
// takes the fields' values. Entry 6, which has no field, keeps its value.
// Esc cancels.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "viewer/container_settings.h"

namespace zel::viewer {

// The first repeated non-zero value: the lowest index whose value occurs
// again, and the next index that holds it.
std::optional<std::pair<size_t, size_t>> findDuplicateHotkey(std::span<const uint16_t> values);

// A field that records one key with its modifiers, as a hotkey control does.
// Only chords with Ctrl, Alt or both are hotkeys (a plain or Shift key would
// be taken from the remote machine's typing); other keys leave the field as
// it was. Backspace or Delete alone clears it; F1 is swallowed; Tab moves on;
// Enter and Esc go to the dialog.
class HotkeyEdit final : public QLineEdit {
  Q_OBJECT

 public:
  explicit HotkeyEdit(QWidget* parent = nullptr);
  uint16_t value() const { return value_; }
  void setValue(uint16_t value);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  uint16_t value_ = 0;
};

class HotkeyDialog final : public QDialog {
  Q_OBJECT

 public:
  static constexpr size_t kFields = 6;

  HotkeyDialog(const HotkeyTable& hotkeys, QWidget* owner);

  // The table as OK left it.
  const HotkeyTable& hotkeys() const { return hotkeys_; }
  HotkeyEdit* field(size_t index) const { return fields_[index]; }

  void accept() override;

 private:
  HotkeyTable hotkeys_;
  std::array<HotkeyEdit*, kFields> fields_{};
};

}  // namespace zel::viewer
