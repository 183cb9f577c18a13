// The file operations of the agent's file-transfer server on its confined
// tree. Each returns 0 or the Win32 code the agent answers with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "refagent/ft_agent_tree.h"

namespace zel::refagent::ft {

// Listing modes.
inline constexpr int32_t kListAll = 0;
inline constexpr int32_t kListFolders = 1;
inline constexpr int32_t kListFiles = 2;
inline constexpr int32_t kListThisFile = 3;
inline constexpr int32_t kListThisFolder = 4;
inline constexpr int32_t kListDrivesAndShares = 5;

// The entries of a listing: drive entries for the drive list, file entries
// otherwise.
int32_t listEntries(const AgentTree& tree, const AgentTree::Place& place, int32_t mode,
                    std::vector<Bytes>& entries);

// Files whose names match a pattern ('*' and '?'), anywhere below the root;
// each entry is named by its path below the root.
int32_t findEntries(const AgentTree& tree, const std::string& pattern, std::vector<Bytes>& entries);

struct FolderFigures {
  uint32_t folders = 0;
  uint32_t files = 0;
  uint64_t bytes = 0;
};
int32_t measureFolder(const AgentTree& tree, const std::string& relative, FolderFigures& figures);

// Option bit 0: a folder goes with everything in it.
int32_t deletePath(const AgentTree& tree, const std::string& relative, int32_t option);
int32_t renamePath(const AgentTree& tree, const std::string& from, const std::string& to);
int32_t makeFolder(const AgentTree& tree, const std::string& relative);
// Option 1: fail when the destination exists. Folders are copied whole.
int32_t copyPath(const AgentTree& tree, const std::string& from, const std::string& to,
                 int32_t option);
// Mode 0 reads the attributes; mode 1 first sets the read-only bit from
// value. The attributes are returned in value.
int32_t pathAttributes(const AgentTree& tree, const std::string& relative, int32_t mode,
                       uint32_t& value);

}  // namespace zel::refagent::ft
