// The library's settings under HKLM "...\Remote Control\File Transfer".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel::ftbrowser {

inline constexpr std::string_view kFilesKey =
    "SOFTWARE\\Omrex\\Korvane\\Remote Control\\File Transfer";

// Option bits of "Settings".
namespace setting_bit {
inline constexpr uint32_t kActualIcons = 0x01;
inline constexpr uint32_t kMonitorChanges = 0x02;
inline constexpr uint32_t kCompression = 0x04;
inline constexpr uint32_t kTextConversion = 0x08;  // only together with kCompression
inline constexpr uint32_t kNetworkShares = 0x10;
inline constexpr uint32_t kLogCopies = 0x20;
inline constexpr uint32_t kLogDeletions = 0x40;
inline constexpr uint32_t kLogRenames = 0x80;
inline constexpr uint32_t kLogNewFolders = 0x100;
}  // namespace setting_bit

struct FilesSettings {
  uint32_t replyTimeoutSeconds = 120;  // "FileTransferTimeout"
  uint32_t options = 0;                // "Settings"

  uint32_t replyTimeoutMs() const { return replyTimeoutSeconds * 1000u; }
  // The flags given to FTSendFile and FTGetFile by the browser's copies:
  // FTF_COMPRESS for kCompression, and FTF_TEXT with it for kTextConversion.
  int32_t transferFlags() const;
};

// The values as stored now; a missing value, one that is not a 32-bit
// number, or a time-out of 0 (which would fail every exchange at once, or
// overflow when counted in milliseconds beyond 49 days) gives the default.
FilesSettings loadFilesSettings();

// The remembered addresses of the connect dialog and command lines of the
// run dialog; empty when missing.
std::vector<std::string> loadRememberedAddresses();
std::vector<std::string> loadRememberedApps();

// Puts `entry` at the top of a remembered list ("Addresses" or "Apps"):
// moved there when it is listed, otherwise inserted after the list was cut
// to 9 entries, so at most 10 are kept; the whole list is written back and
// returned.
std::vector<std::string> rememberEntry(std::string_view list, const std::string& entry);
// The list with `entry` put at its top under the same rule.
std::vector<std::string> withEntryOnTop(std::vector<std::string> list, const std::string& entry);

// Writes "Settings".
bool saveFilesOptions(uint32_t options);

}  // namespace zel::ftbrowser
