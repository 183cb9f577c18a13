// The copy engine: uploads and downloads, each on a thread of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ftengine/engine/ft_session.h"
#include "ftengine/engine/ft_transfer.h"

namespace zel::ftengine {

// The longest remote path a request may carry.
inline constexpr std::size_t FT_MAX_REMOTE_PATH = 260;
// The longest local path the engine accepts.
inline constexpr std::size_t FT_MAX_LOCAL_PATH = 4095;

enum class Direction : std::uint8_t { Upload, Download };

// Creates the transfer, registers it and starts its thread; a transfer that
// cannot start (no session, no capability, a path too long, no thread) has
// its status set and is complete at once. Null only when no memory is left.
std::shared_ptr<FtTransfer> startTransfer(const std::shared_ptr<FtSession>& session,
                                          Direction direction, std::uint32_t flags,
                                          std::string remotePath, std::string localPath,
                                          void* user);

// The flags of a transfer's stream: FTF_TEXT only with FTF_COMPRESS, and
// nothing for a Mac agent. The request carries them without FTF_TEXT.
struct PreparedFlags {
  std::uint32_t request = 0;
  std::uint32_t stream = 0;
};
PreparedFlags prepareFlags(std::uint32_t flags, PeerClass peer);

}  // namespace zel::ftengine
