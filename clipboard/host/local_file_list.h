// The file list offered to the agent for files copied locally: each copied
// item, and below a copied folder every file and folder depth-first (a
// folder before its contents), named from the item's own name on. Only
// files and folders are listed; below a copied item symbolic links are left
// out.
#pragma once

#include <filesystem>
#include <vector>

#include "clipboard/wire/file_list.h"

namespace zel::clipboard {

inline constexpr size_t kMaxListedItems = 100000;

// Empty when nothing could be listed; stops at kMaxListedItems records and
// skips paths that do not fit a record.
std::vector<FileRecord> localFileList(const std::vector<std::filesystem::path>& items);

}  // namespace zel::clipboard
