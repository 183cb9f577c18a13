/*
 * Converts RemoteItem to and from fixed-size byte records, one size for machines and another for
 * every other kind, packs lists of them into transfer blocks, and builds items from the engine's
 * listing entries. Each record starts with a 16-bit length and a kind byte, followed by
 * NUL-terminated text fields and integers at fixed offsets, written and read with the wire store
 * and load helpers. Encoding returns an empty vector when any text does not fit. Decoding rejects
 * a record whose length does not match its kind or whose text field lacks a NUL. The entry
 * converters use encodeItem as a fit check, so any item they return can later be encoded.
 */
#include "ftbrowser/window/item_id.h"

#include <algorithm>
#include <cstring>

#include "ftbrowser/connection/connection.h"
#include "ftengine/wire/byte_order.h"
#include "ftengine/wire/ft_entries.h"

namespace zel::ftbrowser::window {

namespace {

using ftengine::wire::loadU16;
using ftengine::wire::loadU32;
using ftengine::wire::loadU64;
using ftengine::wire::storeU16;
using ftengine::wire::storeU32;
using ftengine::wire::storeU64;

// A byte range within a record. A text field holds at most size - 1 characters so a NUL always
// follows.
struct Field {
  size_t offset;
  size_t size;
};

// The address follows the length (2 bytes) and the kind (1 byte) in every kind of record.
constexpr Field kAddress{3, 81};
// Machine.
constexpr Field kUser{84, 81};
constexpr Field kMachine{165, 256};
// The capability block is copied raw, FT_CAPS_SIZE bytes, with no byte-order conversion.
constexpr size_t kCapsOffset = 421;
// Drive.
constexpr size_t kLetter = 90;
constexpr Field kLabel{91, 30};
constexpr size_t kFree = 122;
constexpr size_t kTotal = 130;
constexpr size_t kDriveType = 138;
constexpr size_t kMediaType = 142;
constexpr Field kFileSystem{146, 30};
constexpr Field kServer{176, 16};
constexpr Field kShare{192, 82};
// Folder and file.
constexpr size_t kOstype = 84;
// Folder and file offsets overlap the machine and drive layouts; a record holds only one kind.
constexpr size_t kAttributes = 90;
constexpr size_t kCreation = 94;
constexpr size_t kAccess = 102;
constexpr size_t kWrite = 110;
// The size is stored as two 32-bit halves; e.g. 0x140000000 bytes is stored as high 1 and low
// 0x40000000.
constexpr size_t kSizeHigh = 118;
constexpr size_t kSizeLow = 122;
constexpr size_t kExecutable = 126;
constexpr size_t kMode = 130;
// Holds the name and, optionally, a NUL and the shown name, with a final NUL inside 260 bytes.
constexpr Field kName{134, 260};
constexpr Field kShortName{394, 14};
constexpr Field kHolding{410, 261};

// Every field must lie inside its kind's record.
static_assert(kCapsOffset + FT_CAPS_SIZE <= kMachineItemSize);
static_assert(kHolding.offset + kHolding.size <= kItemSize);

bool put(std::vector<uint8_t>& record, Field field, const std::string& text) {
  // The text must leave room for the terminator, e.g. at most 80 characters in an 81-byte field.
  // The record is zero-filled, so nothing needs writing for the NUL, and empty text leaves zeros
  // that decode as "".
  if (text.size() >= field.size || text.find('\0') != std::string::npos) return false;
  std::memcpy(record.data() + field.offset, text.data(), text.size());
  return true;
}

// The text of a field; nullopt when it has no NUL inside the field.
std::optional<std::string> get(std::span<const uint8_t> record, Field field) {
  // The offsets lie inside the record because decodeItem has checked that the length matches the
  // kind.
  const auto begin = record.begin() + static_cast<std::ptrdiff_t>(field.offset);
  const auto end = begin + static_cast<std::ptrdiff_t>(field.size);
  const auto nul = std::find(begin, end, uint8_t{0});
  if (nul == end) return std::nullopt;
  return std::string(begin, nul);
}

size_t sizeOfKind(ItemKind kind) {
  return kind == ItemKind::Machine ? kMachineItemSize : kItemSize;
}

bool knownKind(uint8_t kind) {
  // Accepts kind bytes numerically up to File's value, plus None's.
  return kind <= static_cast<uint8_t>(ItemKind::File) ||
         kind == static_cast<uint8_t>(ItemKind::None);
}

}  // namespace

std::vector<uint8_t> encodeItem(const RemoteItem& item) {
  // Zero-filled, so unwritten bytes and all text terminators are 0.
  std::vector<uint8_t> record(sizeOfKind(item.kind), 0);
  storeU16(record.data(), static_cast<uint16_t>(record.size()));
  record[2] = static_cast<uint8_t>(item.kind);
  bool fits = put(record, kAddress, item.address);
  switch (item.kind) {
    case ItemKind::Machine:
      fits = fits && put(record, kUser, item.userName) && put(record, kMachine, item.machineName);
      std::memcpy(record.data() + kCapsOffset, &item.caps, FT_CAPS_SIZE);
      break;
    case ItemKind::Drive:
      record[kLetter] = static_cast<uint8_t>(item.letter);
      fits = fits && put(record, kLabel, item.label) && put(record, kFileSystem, item.fileSystem) &&
             put(record, kServer, item.server) && put(record, kShare, item.share);
      storeU64(record.data() + kFree, item.freeBytes);
      storeU64(record.data() + kTotal, item.totalBytes);
      storeU32(record.data() + kDriveType, item.driveType);
      storeU32(record.data() + kMediaType, item.mediaType);
      break;
    case ItemKind::Folder:
    case ItemKind::File: {
      record[kOstype] = item.ostype;
      storeU32(record.data() + kAttributes, item.attributes);
      storeU64(record.data() + kCreation, item.creationTime);
      storeU64(record.data() + kAccess, item.accessTime);
      storeU64(record.data() + kWrite, item.writeTime);
      storeU32(record.data() + kSizeHigh, static_cast<uint32_t>(item.size >> 32));
      storeU32(record.data() + kSizeLow, static_cast<uint32_t>(item.size));
      storeU32(record.data() + kExecutable, item.executable);
      storeU32(record.data() + kMode, item.unixMode);
      std::string names = item.name;
      // e.g. name "a" with shown name "b" becomes "a\0b", 3 bytes.
      if (!item.shownName.empty()) names += '\0' + item.shownName;
      // The name must be non-empty, neither text may contain a NUL, and both together must stay
      // under 260 bytes so a NUL ends them.
      fits = fits && !item.name.empty() && item.name.find('\0') == std::string::npos &&
             item.shownName.find('\0') == std::string::npos && names.size() < kName.size &&
             put(record, kShortName, item.shortName) && put(record, kHolding, item.holdingPath);
      // The names are written only after every check has passed.
      if (fits) std::memcpy(record.data() + kName.offset, names.data(), names.size());
      break;
    }
    // Other kinds, such as None, carry only the address.
    default:
      break;
  }
  // One text that does not fit fails the whole item; callers treat the empty vector as failure.
  if (!fits) return {};
  return record;
}

std::optional<RemoteItem> decodeItem(std::span<const uint8_t> bytes) {
  // The length and kind bytes must be present before either is read.
  if (bytes.size() < 3) return std::nullopt;
  const size_t size = loadU16(bytes.data());
  if (!knownKind(bytes[2])) return std::nullopt;
  RemoteItem item;
  item.kind = static_cast<ItemKind>(bytes[2]);
  // The length must equal the kind's size. Bytes after the record are allowed, which
  // decodeTransfer relies on.
  if (size != sizeOfKind(item.kind) || bytes.size() < size) return std::nullopt;
  const std::span<const uint8_t> record = bytes.first(size);
  const uint8_t* p = record.data();
  auto address = get(record, kAddress);
  if (!address) return std::nullopt;
  item.address = std::move(*address);
  switch (item.kind) {
    case ItemKind::Machine: {
      auto user = get(record, kUser);
      auto machine = get(record, kMachine);
      if (!user || !machine) return std::nullopt;
      item.userName = std::move(*user);
      item.machineName = std::move(*machine);
      std::memcpy(&item.caps, p + kCapsOffset, FT_CAPS_SIZE);
      break;
    }
    case ItemKind::Drive: {
      auto label = get(record, kLabel);
      auto fileSystem = get(record, kFileSystem);
      auto server = get(record, kServer);
      auto share = get(record, kShare);
      if (!label || !fileSystem || !server || !share) return std::nullopt;
      item.letter = static_cast<char>(p[kLetter]);
      item.label = std::move(*label);
      item.fileSystem = std::move(*fileSystem);
      item.server = std::move(*server);
      item.share = std::move(*share);
      item.freeBytes = loadU64(p + kFree);
      item.totalBytes = loadU64(p + kTotal);
      item.driveType = loadU32(p + kDriveType);
      item.mediaType = loadU32(p + kMediaType);
      break;
    }
    case ItemKind::Folder:
    case ItemKind::File: {
      auto name = get(record, kName);
      auto shortName = get(record, kShortName);
      auto holding = get(record, kHolding);
      if (!name || name->empty() || !shortName || !holding) return std::nullopt;
      // A second text after the name is the name shown (Mac OS X).
      const Field shown{kName.offset + name->size() + 1, kName.size - name->size() - 1};
      auto shownName = shown.size > 0 ? get(record, shown) : std::optional<std::string>("");
      if (!shownName) return std::nullopt;
      item.ostype = p[kOstype];
      item.attributes = loadU32(p + kAttributes);
      item.creationTime = loadU64(p + kCreation);
      item.accessTime = loadU64(p + kAccess);
      item.writeTime = loadU64(p + kWrite);
      // Rebuilds the 64-bit size from its halves.
      item.size = (uint64_t{loadU32(p + kSizeHigh)} << 32) | loadU32(p + kSizeLow);
      item.executable = loadU32(p + kExecutable);
      item.unixMode = loadU32(p + kMode);
      item.name = std::move(*name);
      item.shownName = std::move(*shownName);
      item.shortName = std::move(*shortName);
      item.holdingPath = std::move(*holding);
      break;
    }
    default:
      break;
  }
  return item;
}

std::vector<uint8_t> encodeTransfer(const ItemTransfer& transfer) {
  // The block is a 4-byte right-drag word, the records, then a zero length ending the list. An
  // empty list gives 6 bytes, and any item that does not encode empties the whole block.
  std::vector<uint8_t> block(4, 0);
  storeU32(block.data(), transfer.rightDrag ? 1u : 0u);
  for (const RemoteItem& item : transfer.items) {
    const std::vector<uint8_t> record = encodeItem(item);
    if (record.empty()) return {};
    block.insert(block.end(), record.begin(), record.end());
  }
  block.push_back(0);
  block.push_back(0);
  return block;
}

std::optional<ItemTransfer> decodeTransfer(std::span<const uint8_t> bytes) {
  // The smallest block is the 4-byte word plus the 2-byte terminator.
  if (bytes.size() < 6) return std::nullopt;
  ItemTransfer transfer;
  // Only a value of exactly 1 counts as a right drag.
  transfer.rightDrag = loadU32(bytes.data()) == 1;
  size_t at = 4;
  while (true) {
    // Each step needs 2 bytes for a length, so a block without its terminator is rejected.
    if (bytes.size() - at < 2) return std::nullopt;
    const size_t size = loadU16(bytes.data() + at);
    if (size == 0) return transfer;
    auto item = decodeItem(bytes.subspan(at));
    // decodeItem has checked that this non-zero length equals the kind's size, so each step
    // advances past exactly one whole record.
    if (!item) return std::nullopt;
    transfer.items.push_back(std::move(*item));
    at += size;
  }
}

char separatorOfItem(uint8_t ostype) {
  // Mac OS ostypes use ':', kOther uses '/', and every other value, 0 included, uses a backslash.
  if (ostype == ostype::kMacOs || ostype == ostype::kMacOsX) return ':';
  if (ostype == ostype::kOther) return '/';
  return '\\';
}

uint8_t itemOstype(uint32_t ostype) {
  // Narrows to the three ostypes with their own separator; any other value becomes 0.
  if (ostype == ostype::kMacOs || ostype == ostype::kMacOsX || ostype == ostype::kOther)
    return static_cast<uint8_t>(ostype);
  return 0;
}

std::string joinRemote(const std::string& folder, const std::string& name, char separator) {
  std::string path = folder;
  // e.g. ("C:\\", "a", '\\') gives "C:\\a", and ("", "x", '\\') gives "x".
  if (!path.empty() && path.back() != separator) path += separator;
  // With '/', an empty folder is the root; e.g. ("", "etc", '/') gives "/etc".
  if (path.empty() && separator == '/') path += separator;
  return path + name;
}

std::string fullPath(const RemoteItem& item) {
  switch (item.kind) {
    case ItemKind::Drive:
      // A lettered drive is its root, e.g. "C:\"; a drive without a letter is its label followed
      // by a colon.
      if (item.letter != 0) return std::string(1, item.letter) + ":\\";
      return item.label + ":";
    case ItemKind::Folder:
    case ItemKind::File:
      return joinRemote(item.holdingPath, item.name, separatorOfItem(item.ostype));
    default:
      return {};
  }
}

std::optional<RemoteItem> itemFromFileEntry(std::span<const uint8_t> record,
                                            const std::string& address, uint8_t ostype,
                                            const std::string& holdingPath) {
  ftengine::FileEntry entry;
  // A decode result of 0 skips the entry.
  if (ftengine::decodeFileEntry(record, entry) == 0) return std::nullopt;
  RemoteItem item;
  // The kind comes only from the folder attribute bit.
  item.kind = (entry.attributes & kAttributeFolder) != 0 ? ItemKind::Folder : ItemKind::File;
  item.address = address;
  item.ostype = ostype;
  item.attributes = entry.attributes;
  item.creationTime = entry.creationTime;
  item.accessTime = entry.lastAccessTime;
  item.writeTime = entry.lastWriteTime;
  item.size = entry.size;
  item.executable = entry.executable;
  item.unixMode = entry.unixMode;
  item.name = entry.name;
  item.shortName = entry.shortName;
  item.holdingPath = holdingPath;
  // A holding path longer than a drive's root is kept without its trailing
  // backslash.
  if (item.holdingPath.size() > 3 && item.holdingPath.back() == '\\') item.holdingPath.pop_back();
  // Encoding is done only as a fit check, so any item returned can later be encoded.
  if (encodeItem(item).empty()) return std::nullopt;
  return item;
}

std::optional<RemoteItem> itemFromDriveEntry(std::span<const uint8_t> record,
                                             const std::string& address) {
  ftengine::DriveEntry entry;
  if (ftengine::decodeDriveEntry(record, entry) == 0) return std::nullopt;
  RemoteItem item;
  item.kind = ItemKind::Drive;
  item.address = address;
  item.letter = entry.letter;
  item.label = entry.label;
  item.freeBytes = entry.freeBytes;
  item.totalBytes = entry.totalBytes;
  item.driveType = entry.driveType;
  item.mediaType = entry.mediaType;
  item.fileSystem = entry.fileSystem;
  // The share's path splits at its last backslash into server and share.
  const size_t cut = entry.uncPath.rfind('\\');
  // e.g. "\\\\srv\\docs" gives server "srv" (once its leading backslashes are stripped) and share
  // "docs". A path without a backslash leaves both empty.
  if (cut != std::string::npos) {
    item.server = entry.uncPath.substr(0, cut);
    item.share = entry.uncPath.substr(cut + 1);
    while (!item.server.empty() && item.server.front() == '\\')
      item.server.erase(0, 1);
  }
  if (encodeItem(item).empty()) return std::nullopt;
  return item;
}

}  // namespace zel::ftbrowser::window
