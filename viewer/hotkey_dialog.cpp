/*
 * Implements the Hotkey Settings dialog and its key-recording field. Each HotkeyEdit keeps its
 * hotkey as the 16-bit control value and shows it as text, or None when the key code is 0. The
 * dialog fills six fields from the first six table entries. On OK it packs their values and
 * rejects a repeated non-zero value. Only then does it write them into its own copy of the table
 * and close as accepted.
 */
#include "viewer/hotkey_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "viewer/hotkey_keys.h"
#include "viewer/viewer_texts.h"

namespace zel::viewer {

namespace {

// Looks a text up by its number and converts it from UTF-8 for Qt.
QString text(uint32_t number) {
  const std::string_view t = viewerText(number);
  return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

// Field i edits table entry i, so the rows of the form follow this order.
constexpr std::array<uint32_t, HotkeyDialog::kFields> kFieldLabels{
    text_number::kHotkeyRefresh, text_number::kHotkeyRestart,    text_number::kHotkeyEnable,
    text_number::kHotkeyStop,    text_number::kHotkeyFullScreen, text_number::kHotkeyKeyboard};

}  // namespace

// Compares each non-zero value with every later one; zeros mean no hotkey and never clash. For {0,
// 5, 0, 5} the result is (1, 3); for {0, 0} it is nothing.
std::optional<std::pair<size_t, size_t>> findDuplicateHotkey(std::span<const uint16_t> values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] == 0) continue;
    for (size_t j = i + 1; j < values.size(); ++j) {
      if (values[j] == values[i]) return std::make_pair(i, j);
    }
  }
  return std::nullopt;
}

HotkeyEdit::HotkeyEdit(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setValue(0);
}

void HotkeyEdit::setValue(uint16_t value) {
  value_ = value;
  const std::string shown = hotkeyText(hotkeyOfValue(value));
  setText(shown.empty() ? QString("None") : QString::fromStdString(shown));
}

void HotkeyEdit::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // Plain means none of Shift, Ctrl or Alt is held; the keypad bit does not count.
  const bool plain = (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
  if (key == Qt::Key_F1 && plain) return;
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && plain) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && plain) {
    setValue(0);
    return;
  }
  // Ignoring the event lets it travel up to the dialog, whose default button and Esc handling act
  // on it.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) && plain) {
    event->ignore();  // the dialog's OK or Cancel
    return;
  }
  // Any other key becomes the value only if it maps to a hotkey holding Ctrl or Alt. A plain
  // letter, Shift with a letter, or a modifier key alone leaves the value as it was.
  const std::optional<Hotkey> hotkey = hotkeyForKey(key, static_cast<uint32_t>(modifiers.toInt()));
  if (hotkey && isHotkeyChord(*hotkey)) setValue(hotkeyValue(*hotkey));
}

HotkeyDialog::HotkeyDialog(const HotkeyTable& hotkeys, QWidget* owner)
    : QDialog(owner), hotkeys_(hotkeys) {
  setObjectName("hotkeySettings");
  setWindowTitle(text(text_number::kHotkeyTitle));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  for (size_t i = 0; i < kFields; ++i) {
    fields_[i] = new HotkeyEdit(this);
    // Each field starts from its entry packed as key code in the low byte and modifiers in the
    // high byte.
    fields_[i]->setValue(hotkeyValue(hotkeys_[i]));
    form->addRow(text(kFieldLabels[i]), fields_[i]);
  }
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &HotkeyDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  layout->addWidget(buttons);
  fields_[0]->setFocus();
}

void HotkeyDialog::accept() {
  std::array<uint16_t, kFields> values{};
  for (size_t i = 0; i < kFields; ++i)
    values[i] = fields_[i]->value();
  // On a clash nothing is written back and the dialog stays open.
  if (const auto duplicate = findDuplicateHotkey(values)) {
    QMessageBox box(QMessageBox::NoIcon, text(text_number::kCaption),
                    text(text_number::kDuplicateHotkey), QMessageBox::Ok, this);
    box.setObjectName("duplicateHotkey");
    box.exec();
    // The focus goes to the later of the two fields holding the repeated value.
    fields_[duplicate->second]->setFocus();
    return;
  }
  // hotkeyOfValue splits each value back into key code and modifiers; entries past the sixth are
  // not touched.
  for (size_t i = 0; i < kFields; ++i)
    hotkeys_[i] = hotkeyOfValue(values[i]);
  QDialog::accept();
}

}  // namespace zel::viewer
