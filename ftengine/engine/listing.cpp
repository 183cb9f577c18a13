// Listings (FTEnum) and searches (FTFindFile). Both receive a stream of
// messages on a private transfer object's queue: a listing names that
// object's tag in its request, so the agent's answers are routed to it by
// tag; a search request carries no tag and its answers come with the
// session's tag, so while a search runs (one at a time per session) the
// session hands them to the search's queue.
//
// Neither touches the session's reply queue: an exchange may run beside a
// listing, and its reply must not be flushed away by the listing's end.
#include <vector>

#include "ftengine/engine/engine_registry.h"
#include "ftengine/engine/entry_names.h"
#include "ftengine/engine/remote_operations.h"
#include "ftengine/wire/byte_order.h"
#include "ftengine/wire/ft_file_time.h"
#include "ftengine/wire/ft_protocol.h"
#include "ftengine/wire/ft_replies.h"
#include "ftengine/wire/ft_status.h"

namespace zel::ftengine {

namespace {

// The private transfer of one listing, forgotten (and its late messages
// dropped) when the listing ends.
class PrivateStream {
 public:
  explicit PrivateStream(const std::shared_ptr<FtSession>& session)
      : transfer_(std::make_shared<FtTransfer>(session, nullptr)) {
    registered_ = registerTransfer(transfer_);
  }
  ~PrivateStream() {
    if (registered_) forgetTransfer(*transfer_);
  }
  PrivateStream(const PrivateStream&) = delete;
  PrivateStream& operator=(const PrivateStream&) = delete;
  bool registered() const { return registered_; }
  FtTransfer& transfer() { return *transfer_; }
  const std::shared_ptr<FtTransfer>& shared() const { return transfer_; }

 private:
  std::shared_ptr<FtTransfer> transfer_;
  bool registered_ = false;
};

enum class Names : std::uint8_t { Plain, BelowFolder };

// Hands one entry to the host; false when the host stops the listing.
bool deliverFile(FtSession& session, const FileEntry& entry, Names names, void* user) {
  const bool safe =
      names == Names::Plain ? isSafeEntryName(entry.name) : isSafeRelativePath(entry.name);
  if (!safe) return true;  // skipped, the listing goes on
  std::vector<std::uint8_t> record(entry.record.begin(), entry.record.end());
  if (session.peer() == PeerClass::UnixTime) convertEntryTimesFromUnixPeer(record);
  return session.call(session.handle(), FTCB_FILE, record.data(),
                      static_cast<std::uint32_t>(record.size()), user) != 0;
}

bool deliverDrive(FtSession& session, const DriveEntry& entry, void* user) {
  std::vector<std::uint8_t> record(entry.record.begin(), entry.record.end());
  return session.call(session.handle(), FTCB_DRIVE, record.data(),
                      static_cast<std::uint32_t>(record.size()), user) != 0;
}

// Takes the stream's messages from queue into buffer and hands their entries
// over until the last message, a failure, or the host's stop.
std::int32_t walkStream(FtSession& session, FtQueue& queue, std::vector<std::uint8_t>& buffer,
                        EntryKind kind, Names names, void* user) {
  const std::size_t room = std::min<std::size_t>(session.bufferSize(), buffer.size());
  while (true) {
    switch (queue.waitForData(session.replyTimeout())) {
      case FtQueue::Wait::TimedOut:
        return FTERR_TIMEOUT;
      case FtQueue::Wait::Woken:
        continue;  // an agent's status message; it is queued as well
      case FtQueue::Wait::Ready:
        break;
    }
    std::size_t length = 0;
    if (queue.take(std::span(buffer).first(room), length) != FtQueue::Take::Taken) {
      return FTERR_RECEIVE;
    }
    const std::span<const std::uint8_t> message(buffer.data(), length);
    // The agent's own failure comes first, whatever kind of message bears it.
    if (length >= 11) {
      const std::int32_t status = wire::loadI32(message.data() + 7);
      if (status != FT_OK && status != FTERR_MORE) return status;
    }
    Decoded<ListingReply> d = decodeListingReply(message, kind, session.bufferSize());
    if (d.result != FT_OK) return d.result;
    for (const FileEntry& entry : d.body->files) {
      if (!deliverFile(session, entry, names, user)) return FT_OK;
    }
    for (const DriveEntry& entry : d.body->drives) {
      if (!deliverDrive(session, entry, user)) return FT_OK;
    }
    if (d.body->status == FT_OK) return FT_OK;
  }
}

}  // namespace

std::int32_t enumerate(const std::shared_ptr<FtSession>& shared, std::string_view path,
                       std::int32_t mode, void* user) {
  FtSession& session = *shared;
  if (!session.offers(FTM_ENUM)) return FTERR_NOT_SUPPORTED;
  PrivateStream stream(shared);
  if (!stream.registered()) return FTERR_NO_MEMORY;
  const WireMessage request =
      encodeTaggedPathRequest(FTM_ENUM, session.tag(), mode, stream.transfer().tag(), path);
  if (request.empty() || request.size() > session.bufferSize()) return FT_WIN32_FILENAME_TOO_LONG;
  std::int32_t result = FTERR_SEND;
  if (session.send(request, true)) {
    // An empty path lists the drives, except on an agent that counts time
    // in seconds since 1970: that one lists its root folder.
    const EntryKind kind =
        path.empty() && session.peer() != PeerClass::UnixTime ? EntryKind::Drive : EntryKind::File;
    result = walkStream(session, stream.transfer().queue(), stream.transfer().streamBuffer(), kind,
                        Names::Plain, user);
  }
  return result;
}

std::int32_t findFiles(const std::shared_ptr<FtSession>& shared,
                       std::span<const std::uint8_t, FT_FIND_RECORD_SIZE> searchRecord,
                       void* user) {
  FtSession& session = *shared;
  if (!session.offers(FTM_FIND)) return FTERR_NOT_SUPPORTED;
  PrivateStream stream(shared);
  if (!stream.registered()) return FTERR_NO_MEMORY;
  std::lock_guard<std::mutex> hold(session.searchLock());
  session.setSearchStream(stream.shared());
  std::int32_t result = FTERR_SEND;
  if (session.send(encodeFindRequest(session.tag(), searchRecord), true)) {
    result = walkStream(session, stream.transfer().queue(), stream.transfer().streamBuffer(),
                        EntryKind::File, Names::BelowFolder, user);
  }
  session.setSearchStream(nullptr);
  return result;
}

}  // namespace zel::ftengine
