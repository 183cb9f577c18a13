// The private folder where the agent's files are put before a local
// program pastes them: "${XDG_CACHE_HOME:-~/.cache}/zel/clipboard-<namespace>",
// only the user's, one sub-folder per offer. Only one host runs per
// namespace, so whatever a host finds there when it starts was left by a
// host that was killed, and is removed.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "clipboard/host/remote_fetch.h"
#include "clipboard/wire/file_list.h"

namespace zel::clipboard {

class StagingArea {
 public:
  // Creates the folder (private) and empties it.
  StagingArea();
  // Removes everything staged.
  ~StagingArea();
  StagingArea(const StagingArea&) = delete;
  StagingArea& operator=(const StagingArea&) = delete;

  bool valid() const { return !root_.empty(); }
  const std::filesystem::path& root() const { return root_; }

  // Creates the listed folders and fetches the listed files into a new
  // sub-folder; the copied items (those named without a folder) as paths,
  // or empty when any name is unsafe or anything could not be fetched (the
  // sub-folder is then removed again). Older offers are removed first.
  std::vector<std::filesystem::path> stage(std::span<const FileRecord> records,
                                           const RemoteFetch& fetch);

 private:
  std::filesystem::path root_;
  unsigned next_ = 0;
};

}  // namespace zel::clipboard
