/*
 * Orders the list's rows under a SortState and makes the texts the rows cache. makeRow stores each
 * column text that is compared as text; listsBefore puts non-file items before files, compares the
 * sort column, falls back to the name on a tie and flips the outcome when the column's flag is
 * false. Drives compare by letter and byte counts, and the size and modified columns of folders
 * and files by their numbers, since those cached texts are empty.
 */
#include "ftbrowser/window/item_order.h"

#include <strings.h>

#include <map>
#include <mutex>

#include <QFileInfo>
#include <QMimeDatabase>

#include "ftbrowser/texts/files_texts.h"
#include "ftbrowser/texts/window_texts.h"
#include "ftbrowser/window/item_texts.h"

namespace zel::ftbrowser::window {

namespace {

int compareText(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str());
}

template <typename T>
int compareNumber(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Only File counts here: folders, drives, machines and the other kinds all sort ahead of files.
bool isFileLike(const RemoteItem& item) {
  return item.kind == ItemKind::File;
}

// The comparison at one position, before any reversal.
int comparePosition(const ListRow& rowA, const ListRow& rowB, int position) {
  const RemoteItem& a = rowA.item;
  const RemoteItem& b = rowB.item;
  if (a.kind == ItemKind::Drive && b.kind == ItemKind::Drive) {
    switch (position) {
      case 0:
        // A drive with letter 0 sorts ahead of every lettered drive; two letterless drives compare
        // by label.
        if (a.letter == 0 && b.letter == 0) return compareText(a.label, b.label);
        return compareNumber(static_cast<unsigned char>(a.letter),
                             static_cast<unsigned char>(b.letter));
      case 1:
        return compareNumber(a.totalBytes, b.totalBytes);
      case 2:
        return compareNumber(a.freeBytes, b.freeBytes);
      default:
        return 0;
    }
  }
  const bool entries = (a.kind == ItemKind::Folder || a.kind == ItemKind::File) &&
                       (b.kind == ItemKind::Folder || b.kind == ItemKind::File);
  if (entries && position == 1) return compareNumber(a.size, b.size);
  // The arguments are swapped so that an ascending modified column lists the newest first.
  if (entries && position == 3) return compareNumber(b.writeTime, a.writeTime);  // newer first
  const size_t at = static_cast<size_t>(position);
  return compareText(rowA.texts[at], rowB.texts[at]);
}

}  // namespace

SortState& SortState::process() {
  // One function-local static, shared by every model that keeps the default state pointer.
  static SortState state;
  return state;
}

bool SortState::ascending(int position) const {
  return position >= 0 && position < kSortPositions && ascending_[position];
}

// Switching columns keeps the new column's stored flag, so positions 1 to 4 start false: the first
// click on size makes column 1 current, and listsBefore then lists larger sizes first.
void SortState::click(int position) {
  if (position < 0 || position >= kSortPositions) return;
  if (position == column_) {
    ascending_[position] = !ascending_[position];
  } else {
    column_ = position;
  }
}

void SortState::setAscending(int position, bool ascending) {
  if (position >= 0 && position < kSortPositions) ascending_[position] = ascending;
}

void SortState::reset() {
  *this = SortState();
}

// Results are cached per extension including its dot, so ".TXT" and ".txt" are separate entries
// and every dotless name shares one; the mutex also covers the database's first construction.
std::string typeText(const RemoteItem& item) {
  if (item.kind == ItemKind::Folder) return std::string(filesText(window_text::kFileFolder));
  if (item.kind != ItemKind::File) return {};
  // The type of an extension is looked up once (rows are made on listing
  // workers as well as on the GUI thread).
  static std::mutex lock;
  static std::map<std::string, std::string> byExtension;
  const size_t dot = item.name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : item.name.substr(dot);
  std::lock_guard<std::mutex> hold(lock);
  auto found = byExtension.find(extension);
  if (found != byExtension.end()) return found->second;
  static const QMimeDatabase database;
  const QString name = QString::fromStdString(item.name);
  const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  return byExtension.emplace(extension, type.comment().toStdString()).first->second;
}

std::string columnText(const RemoteItem& item, int position) {
  if (position == 0) return displayName(item);
  switch (item.kind) {
    case ItemKind::Machine:
      if (position == 1) return item.userName;
      if (position == 2) return item.address;
      return {};
    case ItemKind::Connect:
      if (position == 2) return std::string(filesText(window_text::kConnectDescription));
      return {};
    case ItemKind::Drive: {
      // Network and CD-ROM drives show no sizes.
      const bool sized = item.driveType != kDriveRemote && item.driveType != kDriveCdRom;
      if (position == 1 && sized) return sizeText(item.totalBytes);
      if (position == 2 && sized) return sizeText(item.freeBytes);
      return {};
    }
    case ItemKind::Folder:
    case ItemKind::File:
      switch (position) {
        case 1:
          return item.kind == ItemKind::File ? columnSizeText(item.size) : std::string();
        case 2:
          return typeText(item);
        case 3:
          return fileTimeText(item.writeTime);
        case 4:
          return attributesText(item);
        default:
          return {};
      }
    default:
      return {};
  }
}

// These must be the positions comparePosition compares by number for folders and files, because
// their cached texts stay empty.
bool textMadeWhenShown(const RemoteItem& item, int position) {
  return (item.kind == ItemKind::Folder || item.kind == ItemKind::File) &&
         (position == 1 || position == 3);
}

ListRow makeRow(RemoteItem item) {
  ListRow row;
  for (int position = 0; position < kSortPositions; ++position) {
    if (!textMadeWhenShown(item, position))
      row.texts[static_cast<size_t>(position)] = columnText(item, position);
  }
  row.item = std::move(item);
  return row;
}

bool listsBefore(const ListRow& a, const ListRow& b, const SortState& state, bool details) {
  const int column = details ? state.column() : 0;
  const bool reverse = details && !state.ascending(column);
  int result = 0;
  // Reversal flips this result too, so a descending column lists files before folders.
  if (isFileLike(a.item) != isFileLike(b.item)) {
    result = isFileLike(a.item) ? 1 : -1;  // folders first
  } else {
    result = comparePosition(a, b, column);
    // A tie on another column falls back to the name under the same direction: with size
    // descending, two files of equal size list in reverse name order.
    if (result == 0 && column != 0) result = comparePosition(a, b, 0);
  }
  return reverse ? result > 0 : result < 0;
}

bool sameName(const std::string& a, const std::string& b, uint8_t ostype) {
  // A nonzero ostype compares exactly; 0 ignores case.
  if (ostype != 0) return a == b;
  return compareText(a, b) == 0;
}

}  // namespace zel::ftbrowser::window
