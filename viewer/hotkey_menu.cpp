#include "viewer/hotkey_menu.h"

#include <QAction>
#include <QMenu>
#include <array>

#include "viewer/hotkey_keys.h"
#include "viewer/viewer_texts.h"

namespace zel::viewer {

namespace {

constexpr std::array<uint32_t, 6> kEntryLabels{
    text_number::kHotkeyRefresh, text_number::kHotkeyRestart,    text_number::kHotkeyEnable,
    text_number::kHotkeyStop,    text_number::kHotkeyFullScreen, text_number::kHotkeyKeyboard};

// "Ctrl + Alt + M" as a menu writes a shortcut: "Ctrl+Alt+M".
QString shortcutText(const Hotkey& hotkey) {
  return QString::fromStdString(hotkeyText(hotkey)).replace(" + ", "+");
}

}  // namespace

void fillHotkeyMenu(QMenu& menu, const HotkeyTable& hotkeys) {
  menu.clear();
  for (size_t i = 0; i < kEntryLabels.size(); ++i) {
    if (hotkeys[i].keyCode == 0) continue;
    const std::string_view label = viewerText(kEntryLabels[i]);
    QString name = QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    if (name.endsWith(':')) name.chop(1);
    // Text after a tab is the menu's shortcut column; no key is bound here.
    QAction* item = menu.addAction(name + '\t' + shortcutText(hotkeys[i]));
    item->setEnabled(false);
  }
}

}  // namespace zel::viewer
