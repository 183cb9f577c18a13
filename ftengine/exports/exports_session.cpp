// FTOpenSession, FTCloseSession, FTGetCapabilities and FTReceiveData.
#include <cstring>

#include "ftengine/exports/export_support.h"
#include "ftengine/wire/ft_protocol.h"
#include "ftengine/wire/ft_replies.h"
#include "ftengine/wire/ft_requests.h"
#include "ftengine/zelcopy.h"

using namespace zel::ftengine;

namespace {

// The session buffer: room for every fixed-size reply, and no larger than a
// transfer's buffers, which it sets the block size of.
constexpr std::uint32_t kSmallestBuffer = 512;
constexpr std::size_t kAddressLimit = 256;

void unregister(FtSession& session) {
  registry().sessionTags.remove(session.tag());
  registry().sessions.remove(&session);
}

}  // namespace

extern "C" {

ZELCOPY_API int FTOpenSession(const char* address, void* user, uint32_t replyTimeoutMs,
                              FT_CALLBACK callback, uint32_t bufferSize, FT_SESSION** out) {
  return guard::run(FTERR_EXCEPTION, [&]() -> int {
    if (!guard::writable(out, sizeof *out)) return FTERR_EXCEPTION;
    *out = nullptr;
    guard::Text text = guard::readText(address, 4096);
    if (text.result == guard::Text::Result::Unreadable) return FTERR_EXCEPTION;
    text.text.resize(std::min(text.text.size(), kAddressLimit));
    if (bufferSize < kSmallestBuffer || bufferSize > FtTransfer::kBufferSize) {
      return FTERR_NO_MEMORY;
    }
    std::shared_ptr<FtSession> session;
    try {
      session = std::make_shared<FtSession>(std::move(text.text), user, replyTimeoutMs, bufferSize);
    } catch (const std::bad_alloc&) {
      return FTERR_NO_MEMORY;
    }
    const std::uint32_t tag = registry().sessionTags.add(session);
    if (tag == 0) return FTERR_NO_MEMORY;
    session->setTag(tag);
    registry().sessions.add(session);
    *out = session->handle();
    if (callback == nullptr || callback(session->handle(), FTCB_OPEN, nullptr, 0, user) == 0) {
      *out = nullptr;
      unregister(*session);
      return FTERR_REFUSED;
    }
    session->setCallback(callback);
    const std::int32_t result =
        session->exchangeReply(encodeOpenRequest(tag), bufferSize,
                               [&session, bufferSize](std::span<const std::uint8_t> reply) {
                                 Decoded<FtCaps> d = decodeOpenReply(reply, bufferSize);
                                 if (d.body)
                                   session->setCaps(reply.subspan(11).first<FT_CAPS_SIZE>());
                                 return d.result;
                               });
    return result;
  });
}

ZELCOPY_API int FTCloseSession(FT_SESSION* handle) {
  return guard::run(FTERR_EXCEPTION, [&]() -> int {
    SessionLookup found = lookUpSession(handle);
    if (!found.session) return found.failure;
    FtSession& session = *found.session;
    // The session must outlive its transfers: stop them first.
    for (const std::shared_ptr<FtTransfer>& transfer : session.transfers())
      transfer->interrupt(FTERR_CANCELLED);
    for (const std::shared_ptr<FtTransfer>& transfer : session.transfers())
      transfer->waitForCompletion();
    if (session.hasCallback()) {
      bool acknowledged = false;
      session.exchangeReply(encodeCloseRequest(session.tag()), session.bufferSize(),
                            [&acknowledged](std::span<const std::uint8_t> reply) {
                              acknowledged = reply[0] == replyOp(FTM_CLOSE);
                              return FT_OK;
                            });
      if (acknowledged) session.call(nullptr, FTCB_CLOSED, handle, 0, session.user());
    }
    unregister(session);
    session.replies().close();
    return FT_OK;
  });
}

ZELCOPY_API int FTGetCapabilities(FT_SESSION* handle, FT_CAPS* caps) {
  return guard::run(FTERR_EXCEPTION, [&]() -> int {
    SessionLookup found = lookUpSession(handle);
    if (!found.session) return found.failure;
    if (!guard::writable(caps, FT_CAPS_SIZE)) return FTERR_EXCEPTION;
    const std::array<std::uint8_t, FT_CAPS_SIZE> record = found.session->capsRecord();
    std::memcpy(caps, record.data(), record.size());
    return FT_OK;
  });
}

ZELCOPY_API int FTReceiveData(const void* message, uint32_t size) {
  return guard::run(0, [&]() -> int {
    if (size < FT_MIN_MESSAGE || !guard::readable(message, size)) return 0;
    return routeReceived(static_cast<const std::uint8_t*>(message), size);
  });
}

}  // extern "C"
