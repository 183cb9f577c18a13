/*
 * Builds the source and destination paths for one copy-list record. Each of the three fixed-size
 * fields must end within its bytes. Each folder is then joined to the file name with the separator
 * of its own side, and the local and remote results are checked against their limits. Any failure
 * fills `refused` and leaves `paths` empty, rather than cutting a path short.
 */
#include "ftbrowser/batch/copy_record.h"

#include <cstring>
#include <string_view>

namespace zel::ftbrowser {

namespace {

constexpr char kLocalSeparator = '/';

// The field's text, or nullopt when it has no end within the field.
std::optional<std::string> fieldText(const char (&field)[ZEL_COPY_PATH_FIELD]) {
  // strnlen returning the full field size means no NUL lies within the field, so the field is
  // refused rather than read past its end.
  const size_t length = strnlen(field, ZEL_COPY_PATH_FIELD);
  if (length == ZEL_COPY_PATH_FIELD) return std::nullopt;
  return std::string(field, length);
}

std::string joined(std::string folder, char separator, const std::string& name) {
  // A separator is added only to a non-empty folder that does not already end with one. For
  // example, "C:\data" with '\\' and "a.txt" gives "C:\data\a.txt", while an empty folder gives
  // just "a.txt".
  if (!folder.empty() && folder.back() != separator) folder += separator;
  return folder + name;
}

}  // namespace

CopyPathsResult copyPaths(const ZelCopyRecord& record, bool toRemote, char remoteSeparator) {
  CopyPathsResult result;
  const std::optional<std::string> source = fieldText(record.sourceFolder);
  const std::optional<std::string> destination = fieldText(record.destinationFolder);
  const std::optional<std::string> name = fieldText(record.fileName);
  if (!source || !destination || !name) {
    const char* unended = !source        ? record.sourceFolder
                          : !destination ? record.destinationFolder
                                         : record.fileName;
    // Holds all ZEL_COPY_PATH_FIELD bytes of the first unended field, checked in the order source,
    // destination, name.
    result.refused.assign(unended, ZEL_COPY_PATH_FIELD);
    return result;
  }
  // Copying to the remote side makes the source local ('/') and the destination remote. Copying
  // from it swaps them.
  const char sourceSeparator = toRemote ? kLocalSeparator : remoteSeparator;
  const char destinationSeparator = toRemote ? remoteSeparator : kLocalSeparator;
  CopyPaths paths{joined(*source, sourceSeparator, *name),
                  joined(*destination, destinationSeparator, *name)};
  const std::string& local = toRemote ? paths.source : paths.destination;
  const std::string& remote = toRemote ? paths.destination : paths.source;
  // The local path is checked first, so when both are too long `refused` holds the local one.
  if (local.size() > kLocalPathLimit) {
    result.refused = local;
  } else if (remote.size() > kRemotePathLimit) {
    result.refused = remote;
  } else {
    result.paths = std::move(paths);
  }
  return result;
}

}  // namespace zel::ftbrowser
