/*
 * Builds the editor the base delegate would make and, when that editor is a QLineEdit and a limit
 * function was given, caps its length at what the limit returns for the row being edited; any
 * other editor, or a missing limit, leaves the editor uncapped.
 */
#include "ftbrowser/window/name_edit_delegate.h"

#include <QLineEdit>

namespace zel::ftbrowser::window {

NameEditDelegate::NameEditDelegate(Limit limit, QObject* parent)
    : QStyledItemDelegate(parent), limit_(std::move(limit)) {}

QWidget* NameEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (auto* line = qobject_cast<QLineEdit*>(editor); line != nullptr && limit_)
    line->setMaxLength(limit_(index));
  return editor;
}

}  // namespace zel::ftbrowser::window
