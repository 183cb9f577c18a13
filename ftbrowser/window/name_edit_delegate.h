// The in-place editor of item names in the window's list and in the remote
// program browser: a line edit that takes no more characters than the
// name's room on the agent (nameEditLimit of the row's item).
#pragma once

#include <functional>

#include <QStyledItemDelegate>

namespace zel::ftbrowser::window {

class NameEditDelegate : public QStyledItemDelegate {
 public:
  // `limit` gives the most characters the name of a row may have.
  using Limit = std::function<int(const QModelIndex&)>;
  NameEditDelegate(Limit limit, QObject* parent);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;

 private:
  Limit limit_;
};

}  // namespace zel::ftbrowser::window
