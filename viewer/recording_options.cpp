#include "viewer/recording_options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/registry/batch.h"
#include "platform/registry/registry.h"
#include "viewer/container_settings.h"

namespace zel::viewer {
namespace {

std::string recordingKey() {
  return std::string(kContainerKey) + "\\Recording";
}

}  // namespace

RecordingOptions loadRecordingOptions() {
  RecordingOptions o;
  const std::string key = recordingKey();
  if (auto every = readContainerNumber(key, "Record Every Session")) {
    o.recordEverySession = *every != 0;
  }
  if (auto folder = registry::readText(registry::Hive::kLocalMachine, key, "Folder")) {
    o.folder = *folder;
  }
  if (auto limit = readContainerNumber(key, "Minimum Free MB")) {
    o.minFreeMegabytes = std::clamp(*limit, kMinFreeMegabytesLowest, kMinFreeMegabytesHighest);
  }
  return o;
}

registry::Status saveRecordingOptions(const RecordingOptions& o) {
  registry::Batch batch(registry::Hive::kLocalMachine);
  const std::string key = recordingKey();
  batch.writeNumber(key, "Record Every Session", o.recordEverySession ? 1 : 0);
  batch.writeText(key, "Folder", o.folder);
  batch.writeNumber(key, "Minimum Free MB", o.minFreeMegabytes);
  return batch.commit();
}

std::string automaticRecordingName(const std::string& folder, const std::string& address,
                                   const std::tm& started) {
  std::string safe = address;
  for (char& c : safe) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '.' && c != '-') c = '_';
  }
  if (safe.empty()) safe = "session";
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", started.tm_year + 1900,
                started.tm_mon + 1, started.tm_mday, started.tm_hour, started.tm_min,
                started.tm_sec);
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + safe + "_" + stamp + ".zelrec";
}

}  // namespace zel::viewer
