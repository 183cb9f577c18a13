// The local files this synchroniser offered the agent in its last file list:
// only they, and what lies below the folders among them, are opened for the
// agent's file requests, and only until the clipboard changes or the
// synchroniser stops. Below a folder a path is resolved beneath it, so
// neither ".." nor a symbolic link leads out.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/wire/file_list.h"

namespace zel::clipboard {

class OfferedFiles {
 public:
  void offer(std::span<const FileRecord> records);
  void clear();
  bool empty() const { return files_.empty() && folders_.empty(); }

  // Opens a regular file the agent may read for reading; -1 when it may not
  // (or it is no regular file, or cannot be opened).
  int open(std::string_view path) const;

 private:
  std::vector<std::string> files_;
  std::vector<std::string> folders_;
};

}  // namespace zel::clipboard
