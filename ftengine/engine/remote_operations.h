// The remote operations of a session: each sends one request and interprets
// its answer. Every one checks the agent's capability bit first
// (FTERR_NOT_SUPPORTED, nothing sent) and leaves the session's reply queue
// empty when it returns. A request that cannot be built (a path too long for
// a message or for the request buffer) gives ERROR_FILENAME_EXCED_RANGE.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "ftengine/engine/ft_session.h"
#include "ftengine/wire/ft_requests.h"
#include "ftengine/zelcopy.h"

namespace zel::ftengine {

inline constexpr std::int32_t FT_WIN32_FILENAME_TOO_LONG = 206;

// Listings. Entries go to the session's callback (FTCB_DRIVE or FTCB_FILE)
// in the order of the stream; a callback result of 0 ends the listing with
// FT_OK. Entries whose names could lead a local path out of its folder are
// not handed over (see entry_names.h).
std::int32_t enumerate(const std::shared_ptr<FtSession>& session, std::string_view path,
                       std::int32_t mode, void* user);
std::int32_t findFiles(const std::shared_ptr<FtSession>& session,
                       std::span<const std::uint8_t, FT_FIND_RECORD_SIZE> searchRecord, void* user);

// The drive entry (58 + n bytes, at most FT_DRIVE_ENTRY_MAX) is copied to out.
std::int32_t driveInfo(FtSession& session, std::string_view drive, std::uint8_t* out);
std::int32_t folderSize(FtSession& session, std::string_view path, FT_FOLDER_SIZE& out);
std::int32_t icons(FtSession& session, std::string_view path, std::int32_t flags, FT_ICON** first,
                   FT_ICON** second);
std::int32_t attributes(FtSession& session, std::string_view path, std::int32_t first,
                        std::uint32_t second, std::uint32_t& value);
std::int32_t deletePath(FtSession& session, std::string_view path, std::int32_t option);
std::int32_t renamePath(FtSession& session, std::string_view from, std::string_view to);
std::int32_t createFolder(FtSession& session, std::string_view path);
std::int32_t copyRemote(FtSession& session, std::string_view source, std::string_view destination,
                        std::int32_t option);
std::int32_t execute(FtSession& session, std::string_view commandLine, std::int32_t start,
                     FT_EXEC_STATUS& status);
std::int32_t executeStatus(FtSession& session, std::uint32_t runId, FT_EXEC_STATUS& status);
std::int32_t watchFolder(FtSession& session, std::int32_t filter, std::int32_t subtree,
                         std::string_view path, std::uint32_t& notifyId);
std::int32_t cancelWatch(FtSession& session, std::uint32_t notifyId);

}  // namespace zel::ftengine
