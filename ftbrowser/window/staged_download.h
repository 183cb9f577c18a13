// Remote items offered to local programs: the data of a drag or copy from
// the window. Besides the items themselves ("KVFileTransfer") it offers
// them as local files (text/uri-list): when a program asks for that, the
// items are downloaded into a private staging folder (events go on being
// handled meanwhile) and their staged paths are given.
#pragma once

#include <filesystem>
#include <vector>

#include <QMimeData>

#include "ftbrowser/window/item_id.h"

namespace zel::ftbrowser::window {

// The private folder for staged downloads (0700, only the user's), made
// when missing; a new sub-folder per offer. Empty when it cannot be made.
std::filesystem::path newStagingFolder();

class StagedItemsData : public QMimeData {
 public:
  StagedItemsData(std::vector<RemoteItem> items, QWidget* owner);

  const std::vector<RemoteItem>& items() const { return items_; }
  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  std::vector<RemoteItem> items_;
  QWidget* owner_;
  mutable bool staged_ = false;
  mutable QList<QUrl> urls_;
};

}  // namespace zel::ftbrowser::window
