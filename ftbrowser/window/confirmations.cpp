// The delete and rename confirmations and the label-edit limits.
#include <strings.h>

#include <QMessageBox>

#include "ftbrowser/texts/files_texts.h"
#include "ftbrowser/texts/window_texts.h"
#include "ftbrowser/window/item_texts.h"
#include "ftbrowser/window/window_dialogs.h"
#include "platform/texts/message_format.h"

namespace zel::ftbrowser::window {

namespace {

namespace w = window_text;

// Character room for a name typed while editing a label, before the shown path is subtracted (see
// nameEditLimit).
constexpr int kFileNameRoom = 258;
constexpr int kFolderNameRoom = 246;

// Yes is the default and Escape answers No, so true comes only from an explicit Yes.
bool askYesNo(QWidget* owner, const QString& title, const QString& text,
              QMessageBox::Icon icon = QMessageBox::Question) {
  QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, owner);
  box.setObjectName(QStringLiteral("Confirmation"));
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

// The extension includes its dot and is taken from the last dot: "a.tar.gz" gives ".gz", and
// "README" gives an empty string.
std::string extensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

// With no items nothing is asked and the delete is refused. With several items only their count is
// shown. A single item is named by shownName when set, else by name, and its read-only flag picks
// the stronger wording.
bool confirmDelete(QWidget* owner, const std::vector<RemoteItem>& items) {
  if (items.empty()) return false;
  if (items.size() > 1) {
    return askYesNo(owner, qWindowText(w::kDeleteItemsTitle),
                    qWindowText(w::kDeleteItems, {static_cast<int32_t>(items.size())}));
  }
  const RemoteItem& item = items.front();
  const std::string name = item.shownName.empty() ? item.name : item.shownName;
  if (item.kind == ItemKind::Folder) {
    return askYesNo(
        owner, qWindowText(w::kDeleteFolderTitle),
        qWindowText(item.readOnly() ? w::kDeleteReadOnlyFolder : w::kDeleteFolder, {name}));
  }
  return askYesNo(owner, qWindowText(w::kDeleteFileTitle),
                  qWindowText(item.readOnly() ? w::kDeleteReadOnlyFile : w::kDeleteFile, {name}));
}

// For a file whose extension changes (compared without case, so ".TXT" to ".txt" passes), the
// extension warning comes first, and declining it ends without the rename question. Folders skip
// that check. The question names the item by name, not shownName.
bool confirmRename(QWidget* owner, const RemoteItem& item, const std::string& name) {
  if (item.kind == ItemKind::File &&
      strcasecmp(extensionOf(item.name).c_str(), extensionOf(name).c_str()) != 0) {
    if (!askYesNo(owner, qWindowText(w::kRename), qWindowText(w::kExtensionChange),
                  QMessageBox::Warning))
      return false;
  }
  uint32_t number = 0;
  if (item.kind == ItemKind::Folder) {
    number = item.readOnly() ? w::kRenameReadOnlyFolder : w::kRenameFolder;
  } else {
    number = item.readOnly() ? w::kRenameReadOnlyFile : w::kRenameFile;
  }
  return askYesNo(owner, qWindowText(w::kRenameTitle), qWindowText(number, {item.name, name}));
}

// The limit is clamped at 0. For example, a file under a 58-character shown path may get 258 - 58
// = 200 characters.
int nameEditLimit(const RemoteItem& item, const std::string& shownPath) {
  const int room = item.kind == ItemKind::File ? kFileNameRoom : kFolderNameRoom;
  const int limit = room - static_cast<int>(shownPath.size());
  return limit > 0 ? limit : 0;
}

}  // namespace zel::ftbrowser::window
