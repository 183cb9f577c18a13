// The identifiers of the remote files window's items: one fixed-size record
// per item (595 bytes for a machine, 675 for every other kind), laid out as
// the file managers' clipboard format "KVFileTransfer" carries them, so a
// copy or drag between windows names the items exactly and round-trips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ftengine/zelcopy.h"

namespace zel::ftbrowser::window {

enum class ItemKind : uint8_t {
  Root = 0,
  Connect = 1,
  Machine = 2,
  Drive = 3,
  Folder = 4,
  File = 5,
  None = 255,
};

inline constexpr size_t kMachineItemSize = 595;
inline constexpr size_t kItemSize = 675;
inline constexpr uint32_t kAttributeReadOnly = 0x01;
inline constexpr uint32_t kAttributeHidden = 0x02;
inline constexpr uint32_t kAttributeSystem = 0x04;
inline constexpr uint32_t kAttributeFolder = 0x10;
inline constexpr uint32_t kAttributeArchive = 0x20;
inline constexpr uint32_t kDriveRemote = 4;  // Win32 drive type of a network drive
inline constexpr uint32_t kDriveCdRom = 5;

struct RemoteItem {
  ItemKind kind = ItemKind::None;
  std::string address;  // formatted agent address (empty for root and Connect)

  // Machine.
  std::string userName;
  std::string machineName;  // lower-cased
  FT_CAPS caps{};           // zero without a connection

  // Drive.
  char letter = 0;
  std::string label;
  uint64_t freeBytes = 0;
  uint64_t totalBytes = 0;
  uint32_t driveType = 0;
  uint32_t mediaType = 0;
  std::string fileSystem;
  std::string server;  // network drive: the share's server and name
  std::string share;

  // Folder and file.
  uint8_t ostype = 0;  // 3, 18 or 11; 0 for the others
  uint32_t attributes = 0;
  uint64_t creationTime = 0;
  uint64_t accessTime = 0;
  uint64_t writeTime = 0;
  uint64_t size = 0;
  uint32_t executable = 0;
  uint32_t unixMode = 0;
  std::string name;
  std::string shownName;  // Mac OS X: the name shown, when it differs
  std::string shortName;
  std::string holdingPath;  // the remote (or, for local sources, local) folder

  bool folderLike() const { return kind == ItemKind::Drive || kind == ItemKind::Folder; }
  bool hidden() const { return (attributes & kAttributeHidden) != 0; }
  bool readOnly() const { return (attributes & kAttributeReadOnly) != 0; }
};

// The record of one item; empty when a text does not fit its field (an
// address above 80 bytes, a name above 259, ...).
std::vector<uint8_t> encodeItem(const RemoteItem& item);
// One item from the start of `bytes`: its size must be the one of its kind
// and every text must end within its field; nullopt otherwise.
std::optional<RemoteItem> decodeItem(std::span<const uint8_t> bytes);

// The clipboard block: a 32-bit flag (1 for a right-button drag) followed by
// the items and a terminating size of 0.
struct ItemTransfer {
  bool rightDrag = false;
  std::vector<RemoteItem> items;
};
std::vector<uint8_t> encodeTransfer(const ItemTransfer& transfer);
// nullopt for a malformed block (a bad item, no terminator, a size that
// runs past the bytes).
std::optional<ItemTransfer> decodeTransfer(std::span<const uint8_t> bytes);

// The separator of an item's ostype: ':' for 3 and 18, '/' for 11, '\'
// otherwise.
char separatorOfItem(uint8_t ostype);
// The item's ostype code from a connection's ostype (3, 18, 11 kept; 0
// otherwise).
uint8_t itemOstype(uint32_t ostype);
// `folder`, the separator (unless it already ends with it) and `name`.
std::string joinRemote(const std::string& folder, const std::string& name, char separator);
// The item's full remote path.
std::string fullPath(const RemoteItem& item);

// An item made from a listing's FT_FILE_ENTRY (as the engine delivers it);
// nullopt for a record that does not decode or a name that does not fit.
std::optional<RemoteItem> itemFromFileEntry(std::span<const uint8_t> record,
                                            const std::string& address, uint8_t ostype,
                                            const std::string& holdingPath);
std::optional<RemoteItem> itemFromDriveEntry(std::span<const uint8_t> record,
                                             const std::string& address);

}  // namespace zel::ftbrowser::window
