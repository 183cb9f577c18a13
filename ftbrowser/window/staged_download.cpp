/*
 * Makes a private per-user staging folder and offers remote items to other programs as
 * text/uri-list. The first request for that format downloads every item into a new staging
 * sub-folder through a CopyProgressDialog. A local event loop waits until the job ends, then the
 * file URLs are cached and later requests reuse them. Other formats are left to QMimeData.
 */
#include "ftbrowser/window/staged_download.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEventLoop>
#include <QUrl>

#include "ftbrowser/window/copy_progress_dialog.h"
#include "ftbrowser/window/item_list_model.h"
#include "ftbrowser/window/window_connection.h"

namespace zel::ftbrowser::window {

namespace fs = std::filesystem;

fs::path newStagingFolder() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  fs::path base =
      runtime != nullptr && *runtime != '\0' ? fs::path(runtime) : fs::temp_directory_path();
  base /= "zelfiles-staging-" + std::to_string(getuid());
  // An existing folder is accepted here and checked below.
  if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat info {};
  // A folder someone else made, or opened to others, is not used.
  if (lstat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & 077) != 0) {
    return {};
  }
  std::string pattern = (base / "XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer with a unique name and makes that folder 0700.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

StagedItemsData::StagedItemsData(std::vector<RemoteItem> items, QWidget* owner)
    : items_(std::move(items)), owner_(owner) {}

QStringList StagedItemsData::formats() const {
  QStringList list = QMimeData::formats();
  if (!list.contains(QStringLiteral("text/uri-list"))) list << QStringLiteral("text/uri-list");
  return list;
}

bool StagedItemsData::hasFormat(const QString& mimeType) const {
  return mimeType == QStringLiteral("text/uri-list") || QMimeData::hasFormat(mimeType);
}

QVariant StagedItemsData::retrieveData(const QString& mimeType, QMetaType type) const {
  if (mimeType != QStringLiteral("text/uri-list") || items_.empty())
    return QMimeData::retrieveData(mimeType, type);
  // staged_ is set before any failure return, so a failed download is not tried again; later
  // requests find urls_ empty and get nothing.
  if (!staged_) {
    staged_ = true;
    const fs::path folder = newStagingFolder();
    ConnectionRef connection = openConnection(items_.front().address);
    if (folder.empty() || !connection) return {};
    auto* dialog =
        new CopyProgressDialog(CopyJob::download(std::move(connection), items_, folder), owner_);
    QEventLoop loop;
    int result = -1;
    QObject::connect(dialog, &CopyProgressDialog::jobEnded, &loop, [&](int ended) {
      result = ended;
      loop.quit();
    });
    dialog->show();
    loop.exec();
    dialog->deleteLater();
    // A nonzero job result, including the -1 kept when the loop ends without jobEnded, gives no
    // URLs.
    if (result != 0) return {};
    for (const RemoteItem& item : items_)
      urls_.push_back(QUrl::fromLocalFile(QString::fromStdString((folder / item.name).string())));
  }
  if (urls_.isEmpty()) return {};
  QByteArray list;
  // Each URL is percent-encoded and ended by CRLF, as text/uri-list expects.
  for (const QUrl& url : urls_)
    list += url.toEncoded() + "\r\n";
  return list;
}

}  // namespace zel::ftbrowser::window
