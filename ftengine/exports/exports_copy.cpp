// The copy engine's exports: FTSendFile, FTGetFile, FTWaitForCompletion,
// FTQueryCopyStatus, FTCancel and FTCloseCopyHandle.
#include <limits>

#include "ftengine/engine/copy_engine.h"
#include "ftengine/exports/export_support.h"
#include "ftengine/zelcopy.h"

using namespace zel::ftengine;

namespace {

FT_TRANSFER* start(FT_SESSION* handle, Direction direction, int32_t flags, const char* remote,
                   const char* local, void* user) {
  return guard::run(static_cast<FT_TRANSFER*>(nullptr), [&]() -> FT_TRANSFER* {
    SessionLookup found = lookUpSession(handle);
    std::int32_t failure = found.failure;
    guard::Text remoteText = guard::readText(remote, FT_MAX_REMOTE_PATH);
    guard::Text localText = guard::readText(local, FT_MAX_LOCAL_PATH);
    if (failure == FT_OK && remoteText.result != guard::Text::Result::Ok) {
      failure = guard::failureOf(remoteText);
    }
    if (failure == FT_OK && localText.result != guard::Text::Result::Ok) {
      failure = guard::failureOf(localText);
    }
    std::shared_ptr<FtTransfer> transfer;
    if (failure != FT_OK) {
      // The transfer exists, ended at once, so the host can read why.
      transfer = std::make_shared<FtTransfer>(nullptr, user);
      transfer->recordFailure(failure);
      transfer->complete();
      registry().transfers.add(transfer);
    } else {
      transfer = startTransfer(found.session, direction, static_cast<std::uint32_t>(flags),
                               std::move(remoteText.text), std::move(localText.text), user);
    }
    return transfer->handle();
  });
}

struct TransferLookup {
  std::shared_ptr<FtTransfer> transfer;
  std::int32_t failure = FT_OK;
};
TransferLookup lookUpTransfer(FT_TRANSFER* handle) {
  if (handle == nullptr) return {nullptr, FT_WIN32_INVALID_HANDLE};
  std::shared_ptr<FtTransfer> transfer = registry().transfers.find(handle);
  if (!transfer) return {nullptr, FTERR_EXCEPTION};
  return {std::move(transfer), FT_OK};
}

}  // namespace

extern "C" {

ZELCOPY_API FT_TRANSFER* FTSendFile(FT_SESSION* session, int32_t flags, const char* localPath,
                                    const char* remotePath, void* user) {
  return start(session, Direction::Upload, flags, remotePath, localPath, user);
}

ZELCOPY_API FT_TRANSFER* FTGetFile(FT_SESSION* session, int32_t flags, const char* remotePath,
                                   const char* localPath, void* user) {
  return start(session, Direction::Download, flags, remotePath, localPath, user);
}

ZELCOPY_API int FTWaitForCompletion(FT_TRANSFER* handle, uint32_t milliseconds) {
  return guard::run(FTERR_EXCEPTION, [&]() -> int {
    TransferLookup found = lookUpTransfer(handle);
    if (!found.transfer) return found.failure;
    if (milliseconds == std::numeric_limits<uint32_t>::max()) {
      found.transfer->waitForCompletion();
      return 0;
    }
    return found.transfer->waitForCompletion(std::chrono::milliseconds(milliseconds))
               ? 0
               : FT_WAIT_TIMEOUT;
  });
}

ZELCOPY_API int FTQueryCopyStatus(FT_TRANSFER* handle) {
  return guard::run(FTERR_EXCEPTION, [&]() -> int {
    TransferLookup found = lookUpTransfer(handle);
    if (!found.transfer) return found.failure;
    return found.transfer->status();
  });
}

ZELCOPY_API int FTCancel(FT_SESSION* session, FT_TRANSFER* handle) {
  return guard::run(FTERR_EXCEPTION, [&]() -> int {
    if (session == nullptr || handle == nullptr) return FTERR_BAD_SESSION;
    TransferLookup found = lookUpTransfer(handle);
    if (!found.transfer) return found.failure;
    found.transfer->interrupt(FTERR_CANCELLED);
    return FT_OK;
  });
}

ZELCOPY_API int FTCloseCopyHandle(FT_TRANSFER* handle) {
  return guard::run(FTERR_EXCEPTION, [&]() -> int {
    if (handle == nullptr) return FT_WIN32_INVALID_HANDLE;
    std::shared_ptr<FtTransfer> transfer = registry().transfers.remove(handle);
    if (!transfer) return FTERR_EXCEPTION;
    // A transfer closed early is stopped and waited for, so no thread of it
    // outlives the handle.
    transfer->interrupt(FTERR_CANCELLED);
    transfer->waitForCompletion();
    transfer->join();
    return FT_OK;
  });
}

}  // extern "C"
