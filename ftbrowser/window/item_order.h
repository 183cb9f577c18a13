// The order of the list: the process-wide sort state that every window
// shares, and the comparison of two items under it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ftbrowser/window/item_id.h"

namespace zel::ftbrowser::window {

inline constexpr int kSortPositions = 5;

class SortState {
 public:
  static SortState& process();

  int column() const { return column_; }
  bool ascending(int position) const;
  // A click on a column header: inverts the position's flag when it is the
  // sort column already, otherwise makes it the sort column.
  void click(int position);
  void reset();
  // Sets the direction flag of a position (a dialog's own state).
  void setAscending(int position, bool ascending);

 private:
  int column_ = 0;
  bool ascending_[kSortPositions] = {true, false, false, false, false};
};

// The text of an item in a column position of the details mode, as the
// list shows it (machines: name, user, description; drives: name, total,
// free; folders and files: name, size, type, modified, attributes).
std::string columnText(const RemoteItem& item, int position);
// The type text of a file ("File Folder" for a folder).
std::string typeText(const RemoteItem& item);

// A row of the list: the item and the column texts that sorting compares,
// made once. The size and modified texts of folders and files (which sort
// by their numbers) are left empty and made when a row is shown, so that
// filling a long list formats nothing it does not show.
struct ListRow {
  RemoteItem item;
  std::array<std::string, kSortPositions> texts;
};
ListRow makeRow(RemoteItem item);
// Whether the text at `position` of a row is made only when shown.
bool textMadeWhenShown(const RemoteItem& item, int position);

// Whether `a` goes before `b` in the list under `state` (`details`: the
// list is in the details mode; outside it the sort column is taken as 0 and
// the order is never reversed).
bool listsBefore(const ListRow& a, const ListRow& b, const SortState& state, bool details);

// Compares names without regard to case, or with it for the Unix and Mac
// agents (ostypes 3, 11, 18), whose file systems tell such names apart.
bool sameName(const std::string& a, const std::string& b, uint8_t ostype);

}  // namespace zel::ftbrowser::window
