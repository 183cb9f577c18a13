// The remote operations: listings, searches, drive and folder figures,
// icons, attributes, delete, rename, new folder, remote copy, remote execute
// and change notification.
#include <array>
#include <cstring>
#include <string>

#include "ftengine/engine/icon_builder.h"
#include "ftengine/engine/remote_operations.h"
#include "ftengine/exports/export_support.h"
#include "ftengine/wire/ft_protocol.h"
#include "ftengine/zelcopy.h"

using namespace zel::ftengine;

namespace {

// The longest text a request can carry.
constexpr std::size_t kTextLimit = FT_MAX_MESSAGE;

// Looks the session up, reads the texts, and runs the operation; every
// failure on the way becomes the export's result.
template <std::size_t N, class Operation>
int withSession(FT_SESSION* handle, const std::array<const char*, N>& texts, Operation&& op) {
  return guard::run(FTERR_EXCEPTION, [&]() -> int {
    SessionLookup found = lookUpSession(handle);
    if (!found.session) return found.failure;
    std::array<std::string, N> read;
    for (std::size_t i = 0; i < N; ++i) {
      guard::Text text = guard::readText(texts[i], kTextLimit);
      if (text.result != guard::Text::Result::Ok) return guard::failureOf(text);
      read[i] = std::move(text.text);
    }
    return op(found.session, read);
  });
}

template <class T>
bool writableOut(T* out) {
  return guard::writable(out, sizeof(T));
}

}  // namespace

extern "C" {

ZELCOPY_API int FTEnum(FT_SESSION* session, const char* path, int32_t mode, void* user) {
  return withSession<1>(session, {path}, [&](const auto& s, const auto& t) {
    return enumerate(s, t[0], mode, user);
  });
}

ZELCOPY_API int FTFindFile(FT_SESSION* session, const uint8_t* searchRecord41, void* user) {
  return withSession<0>(session, {}, [&](const auto& s, const auto&) -> int {
    if (!guard::readable(searchRecord41, FT_FIND_RECORD_SIZE)) return FTERR_EXCEPTION;
    std::array<std::uint8_t, FT_FIND_RECORD_SIZE> record;
    std::memcpy(record.data(), searchRecord41, record.size());
    return findFiles(s, record, user);
  });
}

ZELCOPY_API int FTGetDriveInfo(FT_SESSION* session, const char* drive, void* driveEntry) {
  return withSession<1>(session, {drive}, [&](const auto& s, const auto& t) -> int {
    if (!guard::writable(driveEntry, FT_DRIVE_ENTRY_MAX)) return FTERR_EXCEPTION;
    return driveInfo(*s, t[0], static_cast<std::uint8_t*>(driveEntry));
  });
}

ZELCOPY_API int FTGetFolderSize(FT_SESSION* session, const char* path, FT_FOLDER_SIZE* size) {
  return withSession<1>(session, {path}, [&](const auto& s, const auto& t) -> int {
    if (!writableOut(size)) return FTERR_EXCEPTION;
    return folderSize(*s, t[0], *size);
  });
}

ZELCOPY_API int FTGetIcon(FT_SESSION* session, const char* path, void* /*window*/, int32_t flags,
                          FT_ICON** first, FT_ICON** second) {
  return withSession<1>(session, {path}, [&](const auto& s, const auto& t) -> int {
    if (!writableOut(first) || !writableOut(second)) return FTERR_EXCEPTION;
    return icons(*s, t[0], flags, first, second);
  });
}

ZELCOPY_API void FTDestroyIcon(FT_ICON* icon) {
  destroyIcon(icon);
}

ZELCOPY_API int FTAttrib(FT_SESSION* session, const char* path, int32_t first, uint32_t second,
                         uint32_t* value) {
  return withSession<1>(session, {path}, [&](const auto& s, const auto& t) -> int {
    if (!writableOut(value)) return FTERR_EXCEPTION;
    return attributes(*s, t[0], first, second, *value);
  });
}

ZELCOPY_API int FTDeleteFile(FT_SESSION* session, const char* path, int32_t option) {
  return withSession<1>(session, {path},
                        [&](const auto& s, const auto& t) { return deletePath(*s, t[0], option); });
}

ZELCOPY_API int FTRenameFile(FT_SESSION* session, const char* oldPath, const char* newPath) {
  return withSession<2>(session, {oldPath, newPath},
                        [&](const auto& s, const auto& t) { return renamePath(*s, t[0], t[1]); });
}

ZELCOPY_API int FTCreateNewFolder(FT_SESSION* session, const char* path) {
  return withSession<1>(session, {path},
                        [&](const auto& s, const auto& t) { return createFolder(*s, t[0]); });
}

ZELCOPY_API int FTCopyFile(FT_SESSION* session, const char* source, const char* destination,
                           int32_t option) {
  return withSession<2>(session, {source, destination}, [&](const auto& s, const auto& t) {
    return copyRemote(*s, t[0], t[1], option);
  });
}

ZELCOPY_API int FTRemoteExecute(FT_SESSION* session, const char* commandLine, int32_t start,
                                FT_EXEC_STATUS* status) {
  return withSession<1>(session, {commandLine}, [&](const auto& s, const auto& t) -> int {
    if (!writableOut(status)) return FTERR_EXCEPTION;
    return execute(*s, t[0], start, *status);
  });
}

ZELCOPY_API int FTQueryRemoteExecuteStatus(FT_SESSION* session, uint32_t runId,
                                           FT_EXEC_STATUS* status) {
  return withSession<0>(session, {}, [&](const auto& s, const auto&) -> int {
    if (!writableOut(status)) return FTERR_EXCEPTION;
    return executeStatus(*s, runId, *status);
  });
}

ZELCOPY_API int FTRegisterChangeNotification(FT_SESSION* session, int32_t filter, int32_t subtree,
                                             const char* path, uint32_t* notifyId) {
  return withSession<1>(session, {path}, [&](const auto& s, const auto& t) -> int {
    if (!writableOut(notifyId)) return FTERR_EXCEPTION;
    return watchFolder(*s, filter, subtree, t[0], *notifyId);
  });
}

ZELCOPY_API int FTCancelChangeNotification(FT_SESSION* session, uint32_t notifyId) {
  return withSession<0>(session, {},
                        [&](const auto& s, const auto&) { return cancelWatch(*s, notifyId); });
}

}  // extern "C"
