#include "ftengine/engine/remote_operations.h"

#include <cstring>

#include "ftengine/engine/icon_builder.h"
#include "ftengine/wire/ft_protocol.h"
#include "ftengine/wire/ft_replies.h"
#include "ftengine/wire/ft_status.h"

namespace zel::ftengine {

namespace {

// Runs an exchange for request (built for requestOp) and hands the reply to
// read; the capability bit is checked first.
std::int32_t run(FtSession& session, std::uint8_t requestOp, const WireMessage& request,
                 const FtSession::ReadReply& read) {
  if (!session.offers(requestOp)) return FTERR_NOT_SUPPORTED;
  if (request.empty() || request.size() > session.bufferSize()) return FT_WIN32_FILENAME_TOO_LONG;
  return session.exchangeReply(request, replyRoom(requestOp, session.bufferSize()), read);
}

std::int32_t runStatusOnly(FtSession& session, std::uint8_t requestOp, const WireMessage& request) {
  return run(session, requestOp, request, [requestOp](std::span<const std::uint8_t> reply) {
    return decodeStatusReply(reply, requestOp);
  });
}

void fillExecStatus(const ExecStatus& from, FT_EXEC_STATUS& to) {
  to.running = from.running;
  to.runId = from.runId;
  to.exitCode = from.exitCode;
  to.processId = from.processId;
  to.reserved = from.reserved;
}

}  // namespace

std::int32_t driveInfo(FtSession& session, std::string_view drive, std::uint8_t* out) {
  const WireMessage request = encodePathRequest(FTM_DRIVE_INFO, session.tag(), 0, drive);
  return run(session, FTM_DRIVE_INFO, request, [out](std::span<const std::uint8_t> reply) {
    Decoded<DriveEntry> d = decodeDriveInfoReply(reply);
    if (d.body) std::memcpy(out, d.body->record.data(), d.body->record.size());
    return d.result;
  });
}

std::int32_t folderSize(FtSession& session, std::string_view path, FT_FOLDER_SIZE& out) {
  out = FT_FOLDER_SIZE{};
  const WireMessage request = encodePathRequest(FTM_FOLDER_SIZE, session.tag(), 0, path);
  return run(session, FTM_FOLDER_SIZE, request, [&out](std::span<const std::uint8_t> reply) {
    Decoded<FolderSize> d = decodeFolderSizeReply(reply);
    if (d.body) out = FT_FOLDER_SIZE{d.body->folders, d.body->files, d.body->bytes};
    return d.result;
  });
}

std::int32_t icons(FtSession& session, std::string_view path, std::int32_t flags, FT_ICON** first,
                   FT_ICON** second) {
  const WireMessage request = encodePathRequest(FTM_ICON, session.tag(), flags, path);
  const std::size_t bufferSize = session.bufferSize();
  return run(session, FTM_ICON, request, [&](std::span<const std::uint8_t> reply) {
    Decoded<IconReply> d = decodeIconReply(reply, bufferSize);
    if (d.result != FT_OK || !d.body) return d.result == FT_OK ? FTERR_PROTOCOL : d.result;
    IconPair pair = buildIcons(*d.body);
    *first = pair.first;
    *second = pair.second;
    return FT_OK;
  });
}

std::int32_t attributes(FtSession& session, std::string_view path, std::int32_t first,
                        std::uint32_t second, std::uint32_t& value) {
  const WireMessage request =
      encodeTaggedPathRequest(FTM_ATTRIB, session.tag(), first, second, path);
  return run(session, FTM_ATTRIB, request, [&value](std::span<const std::uint8_t> reply) {
    Decoded<ValueReply> d = decodeValueReply(reply, FTM_ATTRIB);
    if (d.body) value = d.body->value;
    return d.result;
  });
}

std::int32_t deletePath(FtSession& session, std::string_view path, std::int32_t option) {
  return runStatusOnly(session, FTM_DELETE,
                       encodePathRequest(FTM_DELETE, session.tag(), option, path));
}

std::int32_t renamePath(FtSession& session, std::string_view from, std::string_view to) {
  return runStatusOnly(session, FTM_RENAME,
                       encodeTwoPathRequest(FTM_RENAME, session.tag(), 0, from, to));
}

std::int32_t createFolder(FtSession& session, std::string_view path) {
  return runStatusOnly(session, FTM_MKDIR, encodePathRequest(FTM_MKDIR, session.tag(), 0, path));
}

std::int32_t copyRemote(FtSession& session, std::string_view source, std::string_view destination,
                        std::int32_t option) {
  return runStatusOnly(session, FTM_COPY,
                       encodeTwoPathRequest(FTM_COPY, session.tag(), option, source, destination));
}

std::int32_t execute(FtSession& session, std::string_view commandLine, std::int32_t start,
                     FT_EXEC_STATUS& status) {
  const WireMessage request = encodePathRequest(FTM_EXEC, session.tag(), start, commandLine);
  const std::size_t bufferSize = session.bufferSize();
  return run(session, FTM_EXEC, request, [&](std::span<const std::uint8_t> reply) {
    Decoded<ExecStatus> d = decodeExecReply(reply, FTM_EXEC, bufferSize);
    if (d.body) fillExecStatus(*d.body, status);
    return d.result;
  });
}

std::int32_t executeStatus(FtSession& session, std::uint32_t runId, FT_EXEC_STATUS& status) {
  const FtCaps caps = session.caps();
  // Only a classic Mac agent needs the process identifier to find the run.
  const bool needsProcessId =
      caps.platform == FT_PLATFORM_OTHER && caps.systemType == FT_SYSTEM_MAC_OS;
  const WireMessage request =
      encodeExecStatusRequest(session.tag(), runId, needsProcessId ? status.processId : 0);
  const std::size_t bufferSize = session.bufferSize();
  return run(session, FTM_EXEC_STATUS, request, [&](std::span<const std::uint8_t> reply) {
    Decoded<ExecStatus> d = decodeExecReply(reply, FTM_EXEC_STATUS, bufferSize);
    if (d.body) fillExecStatus(*d.body, status);
    return d.result;
  });
}

std::int32_t watchFolder(FtSession& session, std::int32_t filter, std::int32_t subtree,
                         std::string_view path, std::uint32_t& notifyId) {
  const WireMessage request = encodeTaggedPathRequest(FTM_NOTIFY, session.tag(), filter,
                                                      static_cast<std::uint32_t>(subtree), path);
  return run(session, FTM_NOTIFY, request, [&notifyId](std::span<const std::uint8_t> reply) {
    Decoded<ValueReply> d = decodeValueReply(reply, FTM_NOTIFY);
    if (d.body) notifyId = d.body->value;
    return d.result;
  });
}

std::int32_t cancelWatch(FtSession& session, std::uint32_t notifyId) {
  return runStatusOnly(session, FTM_NOTIFY_CANCEL,
                       encodeNotifyCancelRequest(session.tag(), notifyId));
}

}  // namespace zel::ftengine
