#include "sessioninfo/message_list.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTime>
#include <QVBoxLayout>
#include <ctime>

#include "platform/system/tick_count.h"
#include "sessioninfo/message_file.h"
#include "sessioninfo/stats_texts.h"

namespace zel::sessinfo {

namespace {

// Where the message text is kept on each line (the shown text carries the
// time in front of it).
constexpr int kTextRole = Qt::UserRole + 1;
// The message's flags and its time of day as shown, for saving.
constexpr int kFlagsRole = Qt::UserRole + 2;
constexpr int kTimeRole = Qt::UserRole + 3;
// The scan code that the X server gives the left Shift key; other platforms
// report 0, and then either Shift key will do.
constexpr quint32 kLeftShiftScanCode = 50;

QString text(uint32_t number) {
  return QString::fromStdString(std::string(statsText(number)));
}

QIcon iconFor(MessageIcon icon, const QStyle* style) {
  switch (icon) {
    case MessageIcon::kInformation:
      return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case MessageIcon::kWarning:
      return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case MessageIcon::kError:
      return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case MessageIcon::kNone:
      break;
  }
  return QIcon();
}

int64_t localTimeOfDayMs() {
  return QTime::currentTime().msecsSinceStartOfDay();
}

}  // namespace

MessageList::MessageList(QWidget* parent)
    : QTreeWidget(parent),
      creationTick_(system::tickCount()),
      creationTimeOfDayMs_(localTimeOfDayMs()),
      timePattern_(QLocale::system().timeFormat(QLocale::LongFormat)) {
  setColumnCount(1);
  setHeaderLabels({text(text_number::kColumnTitle)});
  header()->setStretchLastSection(true);
  header()->setSectionsClickable(false);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  setIconSize(QSize(16, 16));
  connect(this, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { showMessageText(item); });
}

void MessageList::addMessage(const MessageEntry& entry) {
  const int64_t ms = messageTimeOfDayMs(creationTimeOfDayMs_, creationTick_, entry.tick);
  const int seconds = static_cast<int>(ms / 1000);
  const std::string time = formatTimeOfDay(seconds / 3600, (seconds / 60) % 60, seconds % 60,
                                           timePattern_.toStdString());
  auto* item = new QTreeWidgetItem(this);
  const QString message = QString::fromStdString(entry.text);
  item->setText(0, QString::fromStdString(time) + ' ' + message);
  item->setData(0, kTextRole, message);
  item->setData(0, kFlagsRole, entry.flags);
  item->setData(0, kTimeRole, QString::fromStdString(time));
  item->setIcon(0, iconFor(iconForFlags(entry.flags), style()));
  scrollToItem(item);
  if ((entry.flags & kFlagPopUp) != 0) showPopUp(entry);
}

void MessageList::clearMessages() {
  clear();
}

std::vector<std::string> MessageList::texts() const {
  std::vector<std::string> all;
  all.reserve(static_cast<size_t>(topLevelItemCount()));
  for (int i = 0; i < topLevelItemCount(); ++i)
    all.push_back(messageText(i));
  return all;
}

std::string MessageList::messageText(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item != nullptr ? item->data(0, kTextRole).toString().toStdString() : std::string();
}

std::vector<std::string> MessageList::savedLines() const {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(topLevelItemCount()));
  for (int i = 0; i < topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = topLevelItem(i);
    lines.push_back(savedMessageLine(item->data(0, kTimeRole).toString().toStdString(),
                                     item->data(0, kFlagsRole).toUInt(),
                                     item->data(0, kTextRole).toString().toStdString()));
  }
  return lines;
}

QString MessageList::lineText(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item != nullptr ? item->text(0) : QString();
}

bool MessageList::saveMessages(const QString& fileName) {
  const QString name = fileName.isEmpty() ? askForFileName() : fileName;
  if (name.isEmpty()) return true;  // the operator cancelled
  return writeMessageFile(name.toStdString(), savedLines());
}

QString MessageList::askForFileName() {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(text(text_number::kTextFiles) + " (*.txt)");
  dialog.setDefaultSuffix("txt");
  dialog.setObjectName("saveMessagesDialog");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  dialog.selectFile(QString::fromStdString(suggestedMessageFileName(sessionAddress_, local)));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

void MessageList::showMessageText(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  QDialog dialog(this);
  dialog.setWindowTitle(text(text_number::kMessageDialogTitle));
  auto* layout = new QVBoxLayout(&dialog);
  auto* field = new QPlainTextEdit(item->data(0, kTextRole).toString(), &dialog);
  field->setReadOnly(true);
  layout->addWidget(field);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* close =
      buttons->addButton(text(text_number::kCloseButton), QDialogButtonBox::AcceptRole);
  close->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog.exec();
}

void MessageList::showPopUp(const MessageEntry& entry) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (iconForFlags(entry.flags)) {
    case MessageIcon::kInformation:
      icon = QMessageBox::Information;
      break;
    case MessageIcon::kWarning:
      icon = QMessageBox::Warning;
      break;
    case MessageIcon::kError:
      icon = QMessageBox::Critical;
      break;
    case MessageIcon::kNone:
      break;
  }
  // Shown without blocking, so the list and the session go on meanwhile.
  auto* box = new QMessageBox(icon, text(text_number::kCaption), QString::fromStdString(entry.text),
                              QMessageBox::Ok, window());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName("sessionMessagePopUp");
  box->open();
}

void MessageList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_M && !event->isAutoRepeat()) mKeyHeld_ = true;
  if (event->key() == Qt::Key_Shift) {
    const quint32 scan = event->nativeScanCode();
    if (scan == 0 || scan == kLeftShiftScanCode) leftShiftHeld_ = true;
  }
  if (event->key() == Qt::Key_D && mKeyHeld_ && leftShiftHeld_ &&
      event->modifiers().testFlag(Qt::AltModifier) &&
      event->modifiers().testFlag(Qt::ShiftModifier)) {
    emit diagnosticToggleRequested();
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      currentItem() != nullptr) {
    showMessageText(currentItem());
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void MessageList::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_M && !event->isAutoRepeat()) mKeyHeld_ = false;
  if (event->key() == Qt::Key_Shift) {
    const quint32 scan = event->nativeScanCode();
    if (scan == 0 || scan == kLeftShiftScanCode) leftShiftHeld_ = false;
  }
  QTreeWidget::keyReleaseEvent(event);
}

void MessageList::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* clearAction = menu.addAction(text(text_number::kClearMessages));
  QAction* saveAction = menu.addAction(text(text_number::kSaveMessages));
  const QPoint cursor = QCursor::pos();
  const bool cursorInside = rect().contains(mapFromGlobal(cursor));
  const QPoint at = cursorInside && event->reason() == QContextMenuEvent::Mouse
                        ? event->globalPos()
                        : mapToGlobal(QPoint(0, 0));
  QAction* chosen = menu.exec(at);
  if (chosen == clearAction) {
    clearMessages();
  } else if (chosen == saveAction) {
    (void)saveMessages(QString());
  }
}

void MessageList::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  setColumnWidth(0, viewport()->width());
}

}  // namespace zel::sessinfo
