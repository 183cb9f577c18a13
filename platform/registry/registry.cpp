/*
 * Carries out the registry's operations on an open Key and by hive and path, over each hive's
 * HiveFile and, for HKLM, the user's overlay. Every operation first resolves a Place, which holds
 * the two files and the key's split names. Reads take fresh snapshots of both files, and writes
 * hand updateOrOverlay a change that a key_edits function applies to a copy of the root. A Key
 * keeps only names and files, so each call sees what other processes have stored since.
 */
#include "platform/registry/registry.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#include "platform/registry/hive_file.h"
#include "platform/registry/key_edits.h"

namespace zel::registry {

namespace {

// A key's place: the hive's file, the user's overlay of it (HKLM only, may
// be null) and the key's names from the hive's root.
struct Place {
  std::shared_ptr<HiveFile> file;
  std::shared_ptr<HiveFile> overlay;
  std::vector<std::string> names;
};

// names is taken by value, so the caller's vector is left alone. A malformed relative path, or a
// total depth above kMaxKeyDepth, gives nullopt. For example, {A, B} plus "C\D" gives {A, B, C,
// D}.
std::optional<std::vector<std::string>> appendPath(std::vector<std::string> names,
                                                   std::string_view relativePath) {
  std::optional<std::vector<std::string>> more = splitKeyPath(relativePath);
  if (!more || names.size() + more->size() > kMaxKeyDepth) return std::nullopt;
  for (std::string& name : *more)
    names.push_back(std::move(name));
  return names;
}

std::optional<Place> place(Hive hive, std::string_view path) {
  std::optional<std::vector<std::string>> names = splitKeyPath(path);
  if (!names) return std::nullopt;
  // hiveFileFor gives null when the hive has no place, and that fails the whole lookup. A null
  // overlay only means there is nowhere to fall back to.
  std::shared_ptr<HiveFile> file = hiveFileFor(hive);
  if (!file) return std::nullopt;
  return Place{std::move(file), overlayFileFor(hive), std::move(*names)};
}

// Why place() failed.
Status placeFailure(Hive hive, std::string_view path) {
  // Checks in the same order as place(), so a malformed path is reported as kInvalidArgument even
  // when the hive also has no place.
  return splitKeyPath(path) ? (hiveFileFor(hive) ? Status::kOk : Status::kStoreError)
                            : Status::kInvalidArgument;
}

bool existsIn(const std::shared_ptr<HiveFile>& file, const std::vector<std::string>& names) {
  // An empty snapshot (file missing or unreadable) simply does not contain the key.
  return file && findKey(*file->snapshot(), names) != nullptr;
}

bool exists(const Place& at) {
  return existsIn(at.file, at.names) || existsIn(at.overlay, at.names);
}

Status updateEither(const Place& at, const HiveFile::Change& change) {
  // With a null overlay, a refusal from the hive's file is the final answer.
  return updateOrOverlay(*at.file, at.overlay.get(), change);
}

Status makeKey(const Place& at) {
  // No write, and no writer lock, when either file already has the key. An HKLM key held only by
  // the machine's hive is therefore not copied into the overlay.
  if (exists(at)) return Status::kOk;
  return updateEither(
      at, [&](KeyNode& root, bool& changed) { return editCreateKey(root, at.names, changed); });
}

Status removeKey(const Place& at) {
  return updateEither(
      at, [&](KeyNode& root, bool& changed) { return editDeleteKey(root, at.names, changed); });
}

std::optional<Value> queryIn(const std::shared_ptr<HiveFile>& file,
                             const std::vector<std::string>& names, std::string_view name) {
  if (!file) return std::nullopt;
  // The snapshot is held in a local so that key and value, which point into it, stay valid until
  // the value is copied out below.
  const std::shared_ptr<const KeyNode> root = file->snapshot();
  const KeyNode* key = findKey(*root, names);
  if (!key) return std::nullopt;
  const Value* value = key->findValue(name);
  if (!value) return std::nullopt;
  return *value;
}

// The user's overlay first, then the hive's own value.
std::optional<Value> query(const Place& at, std::string_view name) {
  // A value in the overlay hides the machine's value of the same name, even when the two have
  // different types.
  if (std::optional<Value> mine = queryIn(at.overlay, at.names, name)) return mine;
  return queryIn(at.file, at.names, name);
}

Status store(const Place& at, std::string_view name, uint32_t type, ByteView data,
             bool createMissingKey) {
  // The name is checked before any file is locked or read.
  if (!isValidValueName(name)) return Status::kInvalidArgument;
  // A key that exists in either file may take the value in the one written.
  if (!createMissingKey && !exists(at)) return Status::kNotFound;
  return updateEither(at, [&](KeyNode& root, bool& changed) {
    return editSetValue(root, at.names,
                        Value{std::string(name), type, Bytes(data.begin(), data.end())}, true,
                        changed);
  });
}

Status removeValue(const Place& at, std::string_view name) {
  return updateEither(at, [&](KeyNode& root, bool& changed) {
    return editDeleteValue(root, at.names, name, changed);
  });
}

std::optional<std::string> textOf(const std::optional<Value>& value) {
  // Only the two text types count; a REG_DWORD or any other type gives no text rather than being
  // converted.
  if (!value || (value->type != type::kString && value->type != type::kExpandString)) {
    return std::nullopt;
  }
  return textFromData(value->data);
}

std::optional<std::vector<std::string>> entriesOf(const std::optional<Value>& value) {
  if (!value || value->type != type::kMultiString) return std::nullopt;
  return multiTextFromData(value->data);
}

std::optional<uint32_t> numberOf(const std::optional<Value>& value) {
  if (!value) return std::nullopt;
  return numberFromData(value->type, value->data);
}

}  // namespace

std::string_view describe(Status status) {
  switch (status) {
    case Status::kOk:
      return "success";
    case Status::kNotFound:
      return "not found";
    case Status::kInvalidArgument:
      return "invalid argument";
    case Status::kAccessDenied:
      return "access denied";
    case Status::kStoreError:
      return "the registry store could not be read or written";
  }
  // Reached only for a Status outside the listed enumerators, such as one cast from an integer.
  return "unknown error";
}

// --- Key ---------------------------------------------------------------------

Key::Key(Hive hive, std::shared_ptr<HiveFile> file, std::shared_ptr<HiveFile> overlay,
         std::vector<std::string> names)
    : hive_(hive), file_(std::move(file)), overlay_(std::move(overlay)), names_(std::move(names)) {}

std::optional<Key> Key::open(Hive hive, std::string_view path) {
  std::optional<Place> at = place(hive, path);
  // Qualified because the unqualified name would find the member Key::exists first.
  if (!at || !registry::exists(*at)) return std::nullopt;
  return Key(hive, std::move(at->file), std::move(at->overlay), std::move(at->names));
}

std::optional<Key> Key::create(Hive hive, std::string_view path) {
  std::optional<Place> at = place(hive, path);
  // Also succeeds when the key already exists, since makeKey returns kOk without writing.
  if (!at || makeKey(*at) != Status::kOk) return std::nullopt;
  return Key(hive, std::move(at->file), std::move(at->overlay), std::move(at->names));
}

std::string Key::storedPath() const {
  // The machine's file comes first, so its spelling wins when both files hold the key.
  for (const std::shared_ptr<HiveFile>& file : {file_, overlay_}) {
    if (!file) continue;
    const std::shared_ptr<const KeyNode> root = file->snapshot();
    std::vector<std::string> stored;
    const KeyNode* node = root.get();
    // Walks down from the root, recording each name as stored. For example, a key opened as
    // "software\zel" and stored as "Software\Zel" gives the stored spelling. A name that is not
    // found leaves node null, so the next file is tried.
    for (const std::string& name : names_) {
      node = node->findSubkey(name);
      if (!node) break;
      stored.push_back(node->name);
    }
    if (node) return joinKeyPath(stored);
  }
  return path();
}

bool Key::exists() const {
  return registry::exists(Place{file_, overlay_, names_});
}

std::optional<Key> Key::openSubkey(std::string_view relativePath) const {
  std::optional<std::vector<std::string>> names = appendPath(names_, relativePath);
  // The subkey must exist in at least one file, just as Key::open requires.
  if (!names || !registry::exists(Place{file_, overlay_, *names})) return std::nullopt;
  return Key(hive_, file_, overlay_, std::move(*names));
}

std::optional<Key> Key::createSubkey(std::string_view relativePath) const {
  std::optional<std::vector<std::string>> names = appendPath(names_, relativePath);
  // Only below a key that still exists, as an open key would allow.
  if (!names || !exists()) return std::nullopt;
  if (makeKey(Place{file_, overlay_, *names}) != Status::kOk) return std::nullopt;
  return Key(hive_, file_, overlay_, std::move(*names));
}

Status Key::deleteSubkey(std::string_view relativePath) const {
  std::optional<std::vector<std::string>> names = appendPath(names_, relativePath);
  // A relative path that adds no names would point at this key itself, so it is refused rather
  // than deleting the key.
  if (!names || names->size() == names_.size()) return Status::kInvalidArgument;
  return removeKey(Place{file_, overlay_, std::move(*names)});
}

void Key::forEachNode(const std::function<void(const KeyNode&)>& visit) const {
  for (const std::shared_ptr<HiveFile>& file : {file_, overlay_}) {
    if (!file) continue;
    const std::shared_ptr<const KeyNode> root = file->snapshot();
    // Each snapshot lives only for its own visit, so the visitor must copy anything it keeps.
    if (const KeyNode* key = find(*root)) visit(*key);
  }
}

std::vector<std::string> Key::subkeyNames() const {
  std::vector<std::string> names;
  forEachNode([&](const KeyNode& key) {
    for (const KeyNode& subkey : key.subkeys) {
      // Names match without regard to case, so "Run" in the machine's hive and "RUN" in the
      // overlay give one entry, spelled as in the file visited first.
      const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        return sameName(n, subkey.name);
      });
      if (!known) names.push_back(subkey.name);
    }
  });
  // Sorting makes the result independent of which file each name came from.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return compareNames(a, b) < 0; });
  return names;
}

std::vector<Value> Key::values() const {
  std::vector<Value> values;
  // The overlay's values replace the hive's of the same name.
  forEachNode([&](const KeyNode& key) {
    for (const Value& value : key.values) {
      auto same = std::find_if(values.begin(), values.end(),
                               [&](const Value& v) { return sameName(v.name, value.name); });
      // The overlay's value takes the machine value's place in the list. For example, machine
      // values A and B with overlay values B' and C give A, B', C.
      if (same != values.end()) {
        *same = value;
      } else {
        values.push_back(value);
      }
    }
  });
  return values;
}

std::optional<Value> Key::queryValue(std::string_view name) const {
  return query(Place{file_, overlay_, names_}, name);
}

Status Key::setValue(std::string_view name, uint32_t type, ByteView data) const {
  return store(Place{file_, overlay_, names_}, name, type, data, false);
}

Status Key::deleteValue(std::string_view name) const {
  return removeValue(Place{file_, overlay_, names_}, name);
}

std::optional<KeyNode> Key::tree() const {
  std::optional<KeyNode> first;
  forEachNode([&](const KeyNode& key) {
    // Only the first node visited is kept; the overlay's keys and values are not merged into the
    // machine's tree.
    if (!first) first = key;
  });
  return first;
}

std::optional<uint32_t> Key::readNumber(std::string_view name) const {
  return numberOf(queryValue(name));
}

std::optional<std::string> Key::readText(std::string_view name) const {
  return textOf(queryValue(name));
}

std::optional<std::vector<std::string>> Key::readMultiText(std::string_view name) const {
  return entriesOf(queryValue(name));
}

Status Key::writeNumber(std::string_view name, uint32_t number) const {
  return setValue(name, type::kDword, numberData(number));
}

Status Key::writeText(std::string_view name, std::string_view text) const {
  // Text containing NUL is refused before anything is locked or written.
  if (!isValidText(text)) return Status::kInvalidArgument;
  return setValue(name, type::kString, textData(text));
}

Status Key::writeMultiText(std::string_view name, const std::vector<std::string>& entries) const {
  if (!areValidMultiTextEntries(entries)) return Status::kInvalidArgument;
  return setValue(name, type::kMultiString, multiTextData(entries));
}

namespace {

// The file, or the nearest folder that exists on the way to it, may be
// written.
bool mayWriteAt(const std::shared_ptr<HiveFile>& file) {
  if (!file) return false;
  const std::filesystem::path& path = file->path();
  std::error_code ec;
  // An existing file is replaced by renaming a new file into its folder, so both the file and its
  // folder must be writable.
  if (std::filesystem::exists(path, ec)) {
    return ::access(path.c_str(), W_OK) == 0 && ::access(path.parent_path().c_str(), W_OK) == 0;
  }
  // Without a file, directories would be created from the nearest existing ancestor, so that
  // ancestor must be a writable directory. The loop stops at "/", whose parent is itself, or when
  // a relative path runs out. Errors from exists count as "not there".
  for (std::filesystem::path at = path.parent_path(); !at.empty(); at = at.parent_path()) {
    if (std::filesystem::exists(at, ec)) {
      return std::filesystem::is_directory(at, ec) && ::access(at.c_str(), W_OK) == 0;
    }
    if (at == at.parent_path()) break;
  }
  return false;
}

}  // namespace

bool canBeWritten(Hive hive) {
  // overlayFileFor gives null for hives other than HKLM, so for those only the hive's own file
  // counts.
  return mayWriteAt(hiveFileFor(hive)) || mayWriteAt(overlayFileFor(hive));
}

// --- By hive and path ----------------------------------------------------------

Status createKey(Hive hive, std::string_view path) {
  std::optional<Place> at = place(hive, path);
  return at ? makeKey(*at) : placeFailure(hive, path);
}

Status deleteKey(Hive hive, std::string_view path) {
  std::optional<Place> at = place(hive, path);
  return at ? removeKey(*at) : placeFailure(hive, path);
}

std::optional<Value> queryValue(Hive hive, std::string_view keyPath, std::string_view name) {
  std::optional<Place> at = place(hive, keyPath);
  // Queries carry no Status, so an unresolvable path reads as "no value".
  if (!at) return std::nullopt;
  return query(*at, name);
}

Status setValue(Hive hive, std::string_view keyPath, std::string_view name, uint32_t type,
                ByteView data) {
  std::optional<Place> at = place(hive, keyPath);
  // Passes true, so a missing key is created in the same write as the value.
  return at ? store(*at, name, type, data, true) : placeFailure(hive, keyPath);
}

Status deleteValue(Hive hive, std::string_view keyPath, std::string_view name) {
  std::optional<Place> at = place(hive, keyPath);
  return at ? removeValue(*at, name) : placeFailure(hive, keyPath);
}

std::optional<uint32_t> readNumber(Hive hive, std::string_view keyPath, std::string_view name) {
  return numberOf(queryValue(hive, keyPath, name));
}

std::optional<std::string> readText(Hive hive, std::string_view keyPath, std::string_view name) {
  return textOf(queryValue(hive, keyPath, name));
}

std::optional<std::vector<std::string>> readMultiText(Hive hive, std::string_view keyPath,
                                                      std::string_view name) {
  return entriesOf(queryValue(hive, keyPath, name));
}

Status writeNumber(Hive hive, std::string_view keyPath, std::string_view name, uint32_t number) {
  return setValue(hive, keyPath, name, type::kDword, numberData(number));
}

Status writeText(Hive hive, std::string_view keyPath, std::string_view name,
                 std::string_view text) {
  // Checked here as well as in Key::writeText, because this path reaches setValue without going
  // through a Key.
  if (!isValidText(text)) return Status::kInvalidArgument;
  return setValue(hive, keyPath, name, type::kString, textData(text));
}

Status writeMultiText(Hive hive, std::string_view keyPath, std::string_view name,
                      const std::vector<std::string>& entries) {
  // Empty entries and entries containing NUL are refused before the data is built.
  if (!areValidMultiTextEntries(entries)) return Status::kInvalidArgument;
  return setValue(hive, keyPath, name, type::kMultiString, multiTextData(entries));
}

}  // namespace zel::registry
