// The texts the window shows for items: display names, sizes, times,
// attributes, Unix modes, and the copy job's time estimate.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include <QString>

#include "ftbrowser/window/item_id.h"
#include "platform/texts/format_argument.h"

namespace zel::ftbrowser::window {

// The library's text `number` with its inserts, as text and for Qt.
std::string windowText(uint32_t number, std::initializer_list<texts::FormatArgument> inserts = {});
QString qWindowText(uint32_t number, std::initializer_list<texts::FormatArgument> inserts = {});

// "0KB", "1KB", "%1!d!KB", "%1!d!.%2!d!MB" or "%1!d!.%2!.2d!GB" (decimals
// truncated).
std::string sizeText(uint64_t bytes);
// The list's size column: whole kilobytes rounded up, digits grouped by the
// user's locale ("1,234KB").
std::string columnSizeText(uint64_t bytes);
// "1,572,864 bytes".
std::string exactSizeText(uint64_t bytes);
// The ten-character mode text ("drwxr-xr-x").
std::string unixModeText(uint32_t mode);
// "RHSA" letters of the set attributes (or the mode text for ostypes 11 and
// 18).
std::string attributesText(const RemoteItem& item);
// A file time (100 ns units since 1601) in the user's short date and time.
std::string fileTimeText(uint64_t fileTime);
// The name shown and sorted by.
std::string displayName(const RemoteItem& item);

// The remaining-time estimate of a copy job.
struct Estimate {
  uint64_t seconds = 0;
  std::string text;
};
// The estimate to show after `elapsedMs` with `done` of `total` bytes; the
// earlier one stays when the new one is larger by less than 120 s, and
// nothing is shown (nullopt) before a whole second, a byte or a rate exist.
std::optional<Estimate> estimateRemaining(uint64_t total, uint64_t done, uint64_t elapsedMs,
                                          const std::optional<Estimate>& earlier);

}  // namespace zel::ftbrowser::window
