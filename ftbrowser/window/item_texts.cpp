/*
 * Formats the texts of items and transfers: sizes in several styles, Unix modes, attribute
 * letters, FILETIME stamps, display names and the remaining-time estimate. Every message goes
 * through windowText, which fills a numbered files text with its inserts, so the wording and units
 * live in that text table and the code here supplies only the numbers.
 */
#include "ftbrowser/window/item_texts.h"

#include <QDateTime>
#include <QLocale>

#include "ftbrowser/connection/connection.h"
#include "ftbrowser/texts/files_texts.h"
#include "ftbrowser/texts/window_texts.h"
#include "platform/texts/message_format.h"

namespace zel::ftbrowser::window {

namespace {

namespace w = window_text;
using texts::FormatArgument;

constexpr uint64_t kKilo = 1024;
constexpr uint64_t kMega = kKilo * 1024;
constexpr uint64_t kGiga = kMega * 1024;
constexpr uint64_t kFileTimeTicksPerMs = 10000;
constexpr int64_t kFileTimeEpochToUnixMs = 11644473600000LL;

std::string grouped(uint64_t value) {
  return QLocale().toString(static_cast<qulonglong>(value)).toStdString();
}

// Narrows a count to the 32-bit integer the message inserts take.
int32_t asInt(uint64_t value) {
  return static_cast<int32_t>(value);
}

}  // namespace

std::string windowText(uint32_t number, std::initializer_list<FormatArgument> inserts) {
  return texts::formatMessage(filesText(number), inserts);
}

QString qWindowText(uint32_t number, std::initializer_list<FormatArgument> inserts) {
  return QString::fromStdString(windowText(number, inserts));
}

std::string sizeText(uint64_t bytes) {
  if (bytes == 0) return windowText(w::kZeroKilobytes);
  // Up to 1 KiB reads as one kilobyte; above it the count rounds up, so 1500 bytes gives
  // 1500/1024+1 = 2.
  if (bytes <= kKilo) return windowText(w::kOneKilobyte);
  if (bytes <= kMega) return windowText(w::kKilobytes, {asInt(bytes / kKilo + 1)});
  if (bytes <= kGiga) {
    // Megabytes carry one truncated decimal digit: 1,572,864 bytes gives 1 and
    // 524,288*10/1,048,576 = 5; gigabytes carry two, so 2.25 GiB gives 2 and 25.
    return windowText(w::kMegabytes, {asInt(bytes / kMega), asInt((bytes % kMega) * 10 / kMega)});
  }
  return windowText(w::kGigabytes, {asInt(bytes / kGiga), asInt((bytes % kGiga) * 100 / kGiga)});
}

std::string columnSizeText(uint64_t bytes) {
  // Rounds up to whole kilobytes: 1024 bytes gives 1, 1025 gives 2 and 0 gives 0; the count is
  // locale-grouped.
  const uint64_t kilobytes = bytes / kKilo + (bytes % kKilo != 0 ? 1 : 0);
  return windowText(w::kColumnKilobytes, {grouped(kilobytes)});
}

std::string exactSizeText(uint64_t bytes) {
  return windowText(w::kExactBytes, {grouped(bytes)});
}

std::string unixModeText(uint32_t mode) {
  std::string out(10, '-');
  // The file-type nibble picks the first letter, and other types keep '-'; 0x41ED gives 'd' and
  // groups 7, 5, 5, so drwxr-xr-x.
  switch (mode & 0xF000) {
    case 0x1000:
      out[0] = 'p';
      break;
    case 0x2000:
      out[0] = 'c';
      break;
    case 0x4000:
      out[0] = 'd';
      break;
    case 0x6000:
      out[0] = 'b';
      break;
    case 0xA000:
      out[0] = 'l';
      break;
    case 0xC000:
      out[0] = 's';
      break;
    default:
      break;
  }
  for (int group = 0; group < 3; ++group) {
    const uint32_t bits = (mode >> (6 - 3 * group)) & 7;
    const size_t at = 1 + 3 * static_cast<size_t>(group);
    if (bits & 4) out[at] = 'r';
    if (bits & 2) out[at + 1] = 'w';
    if (bits & 1) out[at + 2] = 'x';
  }
  // The set-user-ID and set-group-ID bits replace the owner's and group's execute letter with 's'.
  if (mode & 0x800) out[3] = 's';
  if (mode & 0x400) out[6] = 's';
  return out;
}

std::string attributesText(const RemoteItem& item) {
  if (item.ostype == ostype::kOther || item.ostype == ostype::kMacOsX)
    return unixModeText(item.unixMode);
  std::string out;
  // Letters are appended in the order read-only, hidden, system, archive; the folder bit adds
  // none.
  if (item.attributes & kAttributeReadOnly) out += filesText(w::kReadOnlyLetter);
  if (item.attributes & kAttributeHidden) out += filesText(w::kHiddenLetter);
  if (item.attributes & kAttributeSystem) out += filesText(w::kSystemLetter);
  if (item.attributes & kAttributeArchive) out += filesText(w::kArchiveLetter);
  return out;
}

std::string fileTimeText(uint64_t fileTime) {
  if (fileTime == 0) return {};
  // FILETIME counts 100-nanosecond ticks; dividing by 10,000 gives milliseconds, and the offset
  // moves them to the Unix epoch.
  const int64_t ms = static_cast<int64_t>(fileTime / kFileTimeTicksPerMs) - kFileTimeEpochToUnixMs;
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms);
  return QLocale().toString(time, QLocale::ShortFormat).toStdString();
}

std::string displayName(const RemoteItem& item) {
  switch (item.kind) {
    case ItemKind::Root:
      return std::string(filesText(w::kRemoteComputers));
    case ItemKind::Connect:
      return std::string(filesText(w::kConnect));
    case ItemKind::Machine:
      return item.machineName;
    case ItemKind::Drive: {
      // A drive without a letter shows only its label; a network drive names its share and server.
      if (item.letter == 0) return item.label;
      if (item.driveType == kDriveRemote)
        return windowText(w::kNetworkDriveName, {item.share, item.server, item.letter});
      return windowText(w::kDriveName, {item.label, item.letter});
    }
    case ItemKind::Folder:
    case ItemKind::File:
      return item.shownName.empty() ? item.name : item.shownName;
    default:
      return {};
  }
}

std::optional<Estimate> estimateRemaining(uint64_t total, uint64_t done, uint64_t elapsedMs,
                                          const std::optional<Estimate>& earlier) {
  // Whole seconds only, so during the first second the earlier estimate is returned unchanged.
  const uint64_t seconds = elapsedMs / 1000;
  if (done == 0 || total == 0 || seconds == 0) return earlier;
  const uint64_t rate = done / seconds;
  if (rate == 0) return earlier;
  const uint64_t remaining = (total > done ? total - done : 0) / rate;
  // A new estimate less than two minutes above the earlier one is dropped, while a lower one
  // always replaces it: 2,000,000 of 10,000,000 bytes after 4,000 ms gives 500,000 per second and
  // 16 s, and against an earlier 10 s the earlier one is returned.
  if (earlier && remaining > earlier->seconds && remaining - earlier->seconds < 120) return earlier;
  Estimate estimate;
  estimate.seconds = remaining;
  // 3,725 seconds gives 1 hour and 2 minutes; under an hour whole minutes are shown, under a
  // minute seconds.
  if (remaining >= 3600) {
    estimate.text =
        windowText(w::kHoursRemaining, {asInt(remaining / 3600), asInt(remaining % 3600 / 60)});
  } else if (remaining >= 60) {
    estimate.text = windowText(w::kMinutesRemaining, {asInt(remaining / 60)});
  } else {
    estimate.text = windowText(w::kSecondsRemaining, {asInt(remaining)});
  }
  return estimate;
}

}  // namespace zel::ftbrowser::window
