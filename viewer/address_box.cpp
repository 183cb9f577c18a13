/*
 * An editable combo box for typing an address or choosing one from a list of earlier addresses.
 * Its line edit and drop-down view are both filtered through eventFilter: Return or Enter emits
 * addressEntered, Tab emits tabPressed, Up or Down opens the list, and Delete in the open list
 * removes the highlighted entry. When cancelRestoresFirst_ is set, closing the list without a pick
 * queues closeList, which puts the first entry back. The activated handler sets picked_ to stop
 * that.
 */
#include "viewer/address_box.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

#include "viewer/recent_list.h"

namespace zel::viewer {

namespace {
constexpr int kTextLimit = 255;
constexpr int kDropDownHeight = 200;
}  // namespace

AddressBox::AddressBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setMaxVisibleItems(12);
  lineEdit()->setMaxLength(kTextLimit);
  // The minimum width fits a sample address of that shape plus 24 pixels.
  setMinimumWidth(fontMetrics().horizontalAdvance("88888888:888888888888") + 24);
  lineEdit()->installEventFilter(this);
  view()->installEventFilter(this);
  // Picking an entry from the list, or changing the selection while it is
  // closed, takes it.
  connect(this, &QComboBox::activated, this, [this] {
    picked_ = true;
    emit addressEntered();
  });
}

std::vector<std::string> AddressBox::entries() const {
  std::vector<std::string> list;
  for (int i = 0; i < count(); ++i)
    list.push_back(itemText(i).toStdString());
  return list;
}

void AddressBox::setEntries(const std::vector<std::string>& entries) {
  // clear() also wipes the edit text, so the typed text is saved and put back after the entries
  // are refilled.
  const QString typed = currentText();
  clear();
  for (const std::string& entry : entries)
    addItem(QString::fromStdString(entry));
  setEditText(typed);
}

void AddressBox::addAddress(const std::string& address) {
  std::vector<std::string> list = entries();
  addRecentEntry(list, address);
  setEntries(list);
  setCurrentIndex(0);
  setEditText(QString::fromStdString(address));
}

std::string AddressBox::text() const {
  return currentText().left(kTextLimit).toStdString();
}

void AddressBox::setText(const std::string& text) {
  // Text containing '?' is ignored, and the current edit text stays.
  if (text.find('?') != std::string::npos) return;
  setEditText(QString::fromStdString(text));
}

void AddressBox::showPopup() {
  QComboBox::showPopup();
  QWidget* list = view()->window();
  // The height is capped only when the list sits in a window of its own.
  if (list != window() && list->height() > kDropDownHeight)
    list->resize(list->width(), kDropDownHeight);
}

void AddressBox::hidePopup() {
  const bool wasOpen = view()->isVisible();
  QComboBox::hidePopup();
  if (!wasOpen || !cancelRestoresFirst_) return;
  // A pick is told right after the list closes, in the same event.
  picked_ = false;
  QMetaObject::invokeMethod(this, &AddressBox::closeList, Qt::QueuedConnection);
}

void AddressBox::closeList() {
  if (picked_ || count() == 0) return;
  setCurrentIndex(0);
  setEditText(itemText(0));
}

bool AddressBox::takeKey(QKeyEvent* key) {
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      emit addressEntered();
      return true;
    case Qt::Key_Tab:
      emit tabPressed();
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
      // Alt+Up and Alt+Down are left to QComboBox.
      if (key->modifiers() & Qt::AltModifier) return false;
      showPopup();
      return true;
    default:
      return false;
  }
}

void AddressBox::keyPressEvent(QKeyEvent* event) {
  if (takeKey(event)) {
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

bool AddressBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QComboBox::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (watched == lineEdit()) {
    if (takeKey(key)) return true;
  } else if (watched == view() && key->key() == Qt::Key_Delete) {
    const int row = view()->currentIndex().row();
    // The Delete key is consumed even when no row is current.
    if (row >= 0) removeItem(row);
    return true;
  }
  return QComboBox::eventFilter(watched, event);
}

}  // namespace zel::viewer
