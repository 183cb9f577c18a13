// The property sheets of machines, drives, folders and files: read-only,
// with the folder's size and the drive's values fetched off the GUI thread.
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ftbrowser/connection/connect.h"
#include "ftbrowser/texts/files_texts.h"
#include "ftbrowser/texts/window_texts.h"
#include "ftbrowser/window/item_order.h"
#include "ftbrowser/window/item_texts.h"
#include "ftbrowser/window/remote_runner.h"
#include "ftbrowser/window/window_connection.h"
#include "ftbrowser/window/window_dialogs.h"
#include "platform/texts/message_format.h"

namespace zel::ftbrowser::window {

namespace {

namespace w = window_text;

// Converts the UTF-8 texts of the engine and of the text helpers for the labels.
QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// The short size and the exact byte count in parentheses, the form used for every size row of the
// sheet, including the folder size filled in later.
std::string sizeWithBytes(uint64_t bytes) {
  return texts::formatMessage("%1 (%2)", {sizeText(bytes), exactSizeText(bytes)});
}

// The used share of a drive as a pie.
class UsedSpacePie : public QWidget {
 public:
  // The 96 by 96 minimum leaves room for a readable disc even when the form row is squeezed.
  UsedSpacePie(uint64_t used, uint64_t total, QWidget* parent)
      : QWidget(parent), used_(used), total_(total) {
    setMinimumSize(96, 96);
  }

 protected:
  // Draws the whole disc first and then the used share as a pie on top of it, so with nothing used
  // only the disc shows.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The largest square that fits, 4 pixels smaller, centred; for a 120 by 96 widget side is 92
    // and the square starts at (14, 2).
    const int side = std::min(width(), height()) - 4;
    const QRect area((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setBrush(QColor(255, 0, 255));
    painter.drawEllipse(area);
    // A drive that reports no capacity shows only the disc, and the division below never sees a
    // zero total.
    if (total_ == 0) return;
    // Qt counts angles in sixteenths of a degree, so 5760 is a full turn; 25 of 100 bytes used
    // gives 1440, a quarter of the disc.
    const int span =
        static_cast<int>(static_cast<double>(used_) / static_cast<double>(total_) * 5760.0);
    painter.setBrush(QColor(0, 0, 255));
    // The pie starts at twelve o'clock (90 degrees) and its negative span runs clockwise.
    painter.drawPie(area, 90 * 16, -span);
  }

 private:
  uint64_t used_;
  uint64_t total_;
};

// The system row of a machine's sheet, chosen by the capabilities' platform first and by
// systemType only when the platform is neither 1 nor 2.
std::string systemLine(const FT_CAPS& caps) {
  switch (caps.platform) {
    // Platform 1 tells its two system names apart by the minor version alone: 0 gives the first
    // text, any other value the second.
    case 1:
      return texts::formatMessage(caps.minorVersion == 0 ? "Windows 95 version %1!d!.%2!d!"
                                                         : "Windows 98 version %1!d!.%2!d!",
                                  {caps.majorVersion, caps.minorVersion});
    case 2:
      return texts::formatMessage("Windows NT Workstation version %1!d!.%2!d!",
                                  {caps.majorVersion, caps.minorVersion});
    // Any platform other than 1 or 2 whose systemType is neither 18 nor 3 is shown as "Linux",
    // without a version.
    default:
      if (caps.systemType == 18)
        return texts::formatMessage("Mac OS X version %1!d!.%2!d!",
                                    {caps.majorVersion, caps.minorVersion});
      if (caps.systemType == 3)
        return texts::formatMessage("Mac OS version %1!d!.%2!d!",
                                    {caps.majorVersion, caps.minorVersion});
      return "Linux";
  }
}

// ostypes 11 and 18 get the ten-character mode text as one label; every other item gets four
// disabled check boxes, one for each attribute bit.
void attributeBoxes(QFormLayout* form, const RemoteItem& item, QWidget* parent) {
  if (item.ostype == 11 || item.ostype == 18) {
    form->addRow(QObject::tr("Attributes:"), new QLabel(qs(unixModeText(item.unixMode)), parent));
    return;
  }
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  for (auto [text, bit] : {std::pair{QObject::tr("Read-only"), kAttributeReadOnly},
                           std::pair{QObject::tr("Hidden"), kAttributeHidden},
                           std::pair{QObject::tr("Archive"), kAttributeArchive},
                           std::pair{QObject::tr("System"), kAttributeSystem}}) {
    auto* box = new QCheckBox(text, row);
    box->setChecked((item.attributes & bit) != 0);
    box->setEnabled(false);  // nothing can be changed here
    layout->addWidget(box);
  }
  form->addRow(QObject::tr("Attributes:"), row);
}

}  // namespace

// Builds a non-modal sheet that deletes itself on close and returns at once; the content depends
// on the item's kind, and an unknown kind gets an empty General page.
void showProperties(QWidget* owner, const RemoteItem& item) {
  auto* dialog = new QDialog(owner);
  dialog->setObjectName(QStringLiteral("PropertiesSheet"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(
      qs(texts::formatMessage(filesText(w::kPropertiesCaption), {displayName(item)})));
  auto* layout = new QVBoxLayout(dialog);
  auto* tabs = new QTabWidget(dialog);
  auto* page = new QWidget(tabs);
  auto* form = new QFormLayout(page);
  tabs->addTab(page, QObject::tr("General"));
  // A child of the dialog, so the folder size fetch below belongs to this sheet.
  auto* runner = new RemoteRunner(dialog);
  ConnectionRef connection = openConnection(item.address);
  // When no connection can be opened, the address stands in as the machine name used in a drive's
  // Type row.
  const std::string machine = connection ? connection->computerName() : item.address;
  switch (item.kind) {
    case ItemKind::Machine: {
      form->addRow(QObject::tr("Name:"), new QLabel(qs(item.machineName), page));
      form->addRow(QObject::tr("Address:"), new QLabel(qs(item.address), page));
      if (connection) {
        const FT_CAPS caps = connection->caps();
        form->addRow(QObject::tr("System:"), new QLabel(qs(systemLine(caps)), page));
        // Only platform 2 shows the whole build number; others keep its low 16 bits, so 0x040A0457
        // is shown as 1111.
        if (caps.buildNumber != 0)
          form->addRow(
              QString(),
              new QLabel(qs(texts::formatMessage(
                             "Build %1!d!",
                             {caps.platform == 2 ? caps.buildNumber : caps.buildNumber & 0xFFFF})),
                         page));
        // strnlen bounds the read at the array's size, so a description that fills the whole array
        // without a terminator is still read inside it.
        form->addRow(QString(),
                     new QLabel(qs(std::string(caps.description,
                                               strnlen(caps.description, sizeof caps.description))),
                                page));
      }
      break;
    }
    case ItemKind::Drive: {
      form->addRow(QObject::tr("Label:"), new QLabel(qs(item.label), page));
      form->addRow(QObject::tr("Type:"),
                   new QLabel(qs(texts::formatMessage(item.driveType == kDriveRemote
                                                          ? "Network Connection on '%1'"
                                                          : "Local Disk on '%1'",
                                                      {machine})),
                              page));
      form->addRow(QObject::tr("File system:"), new QLabel(qs(item.fileSystem), page));
      // Clamped to zero when the reported free space exceeds the capacity, instead of wrapping
      // around to a huge unsigned value.
      const uint64_t used = item.totalBytes > item.freeBytes ? item.totalBytes - item.freeBytes : 0;
      form->addRow(QObject::tr("Used space:"), new QLabel(qs(sizeWithBytes(used)), page));
      form->addRow(QObject::tr("Free space:"), new QLabel(qs(sizeWithBytes(item.freeBytes)), page));
      form->addRow(QObject::tr("Capacity:"), new QLabel(qs(sizeWithBytes(item.totalBytes)), page));
      form->addRow(new UsedSpacePie(used, item.totalBytes, page));
      break;
    }
    case ItemKind::Folder:
    case ItemKind::File: {
      form->addRow(QObject::tr("Name:"), new QLabel(qs(displayName(item)), page));
      form->addRow(QObject::tr("Type:"), new QLabel(qs(typeText(item)), page));
      std::string location = item.holdingPath;
      // A file directly in a drive's root, whose holding path is at most two characters such as
      // "C:", gets a backslash ("C:\"), except for ostype 11.
      if (item.kind == ItemKind::File && location.size() <= 2 && item.ostype != 11)
        location += '\\';
      form->addRow(QObject::tr("Location:"), new QLabel(qs(location), page));
      // A folder's size starts empty and is filled in only if the worker below succeeds.
      auto* size =
          new QLabel(item.kind == ItemKind::File ? qs(sizeWithBytes(item.size)) : QString(), page);
      size->setObjectName(QStringLiteral("SizeText"));
      form->addRow(QObject::tr("Size:"), size);
      if (item.kind == ItemKind::Folder) {
        auto* contains = new QLabel(page);
        contains->setObjectName(QStringLiteral("ContainsText"));
        form->addRow(QObject::tr("Contains:"), contains);
        // Shared between the worker, which fills it, and the result callback, which reads it after
        // the worker has ended.
        auto folderSize = std::make_shared<FT_FOLDER_SIZE>();
        const std::string address = item.address;
        const std::string path = fullPath(item);
        // The worker copies only the address and path and opens its own connection by address, so
        // it needs nothing from the GUI thread.
        runner->run(
            [address, path, folderSize] {
              ConnectionRef c = openConnection(address);
              // No connection for the address gives FTERR_BAD_SESSION, which leaves the Size and
              // Contains labels empty.
              if (!c) return int32_t{FTERR_BAD_SESSION};
              const int32_t result = FTGetFolderSize(c->session(), path.c_str(), folderSize.get());
              noteEngineResult(*c, result);
              return result;
            },
            [size, contains, folderSize](int32_t result) {
              // Any non-zero result leaves both labels as they were: Size empty and Contains
              // blank.
              if (result != 0) return;
              size->setText(qs(sizeWithBytes(folderSize->bytes)));
              contains->setText(qs(texts::formatMessage("%1!d! Files, %2!d! Folders",
                                                        {folderSize->files, folderSize->folders})));
            });
      }
      form->addRow(QObject::tr("MS-DOS name:"), new QLabel(qs(item.shortName), page));
      form->addRow(QObject::tr("Created:"), new QLabel(qs(fileTimeText(item.creationTime)), page));
      if (item.kind == ItemKind::File) {
        form->addRow(QObject::tr("Modified:"), new QLabel(qs(fileTimeText(item.writeTime)), page));
        form->addRow(QObject::tr("Accessed:"), new QLabel(qs(fileTimeText(item.accessTime)), page));
        // Only file sheets are moved to this fixed spot; other kinds open where the window system
        // puts them.
        dialog->move(50, 50);
      }
      attributeBoxes(form, item, page);
      break;
    }
    default:
      break;
  }
  // OK and Cancel both just close the sheet, since nothing on it can be changed.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  layout->addWidget(tabs);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  dialog->show();
}

}  // namespace zel::ftbrowser::window
