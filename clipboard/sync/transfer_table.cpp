/*
 * Keeps the transfers awaiting the agent's data and moves each data message to where its asker
 * reads it. add takes ownership of the asker's socket, and optionally of a file to fill, under a
 * fresh random tag. take matches a header or chunk to its tag, checks order and sizes, and writes
 * to the socket or file. finish closes the descriptors and remembers the tag in a short ring, so
 * late chunks can be told apart from unknown tags. expire drops silent transfers. One mutex covers
 * the table and every write, so a stalled reader holds it for up to kWriteTimeoutMs per write.
 */
#include "clipboard/sync/transfer_table.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "clipboard/sync/clip_log.h"
#include "clipboard/sync/local_bus.h"
#include "platform/system/write_whole.h"

namespace zel::clipboard {
namespace {

// Whether the other end of the stream socket `fd` was closed.
bool hungUp(int fd) {
  // A zero timeout makes poll return at once. POLLHUP and POLLERR are reported even though only
  // POLLIN is asked for, and pending data alone does not count as hung up.
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

}  // namespace

TransferTable::TransferTable(uint32_t sizeLimit) : sizeLimit_(sizeLimit) {
  std::random_device seed;
  // The 64-bit generator's seed joins two random_device draws as its high and low halves.
  random_.seed((uint64_t(seed()) << 32) ^ seed());
}

TransferTable::~TransferTable() {
  // Closes every descriptor still held, so any waiting reader sees the end of its socket.
  clear();
}

uint64_t TransferTable::add(int fd, Clock::time_point now, int file) {
  std::lock_guard guard(mutex_);
  Transfer transfer{0, fd, file, false, 0, 0, now};
  // A full table refuses the transfer but still closes both descriptors, which add owns from the
  // call on. 0 is returned because no real transfer ever gets that tag.
  if (transfers_.size() >= kCapacity) {
    close(transfer);
    return 0;
  }
  // The tag starts at 0, so at least one number is drawn. The loop draws again on 0 or a tag
  // already in use.
  while (transfer.tag == 0 || find(transfer.tag) != transfers_.end())
    transfer.tag = random_();
  transfers_.push_back(transfer);
  return transfer.tag;
}

void TransferTable::close(Transfer& t) {
  ::close(t.fd);
  if (t.file >= 0) ::close(t.file);
}

std::vector<TransferTable::Transfer>::iterator TransferTable::find(uint64_t tag) {
  return std::find_if(transfers_.begin(), transfers_.end(),
                      [&](const Transfer& t) { return t.tag == tag; });
}

void TransferTable::finish(std::vector<Transfer>::iterator it) {
  // ended_ keeps at most kEndedRemembered tags: with 8 remembered, the ninth ending pushes out the
  // oldest.
  if (ended_.size() == kEndedRemembered) ended_.erase(ended_.begin());
  ended_.push_back(it->tag);
  close(*it);
  // The descriptors are closed before erase, because erase invalidates `it`.
  transfers_.erase(it);
}

TransferTable::Outcome TransferTable::take(const ClipMessage& message,
                                           std::span<const uint8_t> rawHeader,
                                           Clock::time_point now) {
  std::lock_guard guard(mutex_);
  // Tag 0 never names a transfer, so the search is skipped for it.
  const auto it = message.tag == 0 ? transfers_.end() : find(message.tag);
  // A recently ended tag answers kEnded without a log line, so the chunks the agent still sends
  // after a failure add nothing to the log.
  if (it == transfers_.end() && message.tag != 0 &&
      std::find(ended_.begin(), ended_.end(), message.tag) != ended_.end()) {
    return Outcome::kEnded;
  }
  if (it == transfers_.end()) {
    clipLog("dropped a data message for tag %016llx, which names no transfer of this session",
            static_cast<unsigned long long>(message.tag));
    return Outcome::kUnknownTag;
  }
  // Activity is refreshed before any check, so expire measures silence from the latest message of
  // any kind.
  it->lastActivity = now;
  if (message.subtype == Subtype::kDataHeader) {
    if (it->headerSeen) {
      clipLog("a second data header for one transfer; the transfer fails");
      finish(it);
      return Outcome::kFailed;
    }
    it->headerSeen = true;
    // An oversized header is answered with a header of size 0 and then closed, so the reader gets
    // a definite, empty answer.
    if (message.size > sizeLimit_) {
      clipLog("the agent announced %u bytes, more than the limit of %u; refused", message.size,
              sizeLimit_);
      // A file's contents are refused as unreadable: an empty answer of
      // that format would stage an empty file in its place.
      const auto refusal = encodeDataHeader(
          message.format == kFormatFileContents ? kFormatUnreadableFile : message.format, 0,
          message.tag);
      writeAll(it->fd, refusal.data(), refusal.size(), kWriteTimeoutMs);
      finish(it);
      return Outcome::kFailed;
    }
    // The header goes on byte for byte as the agent sent it, including when the data itself goes
    // into a file.
    if (!writeAll(it->fd, rawHeader.data(), rawHeader.size(), kWriteTimeoutMs)) {
      finish(it);
      return Outcome::kFailed;
    }
    it->expected = message.size;
    // An announced size of 0 completes at once, since no chunk will follow.
    if (message.size == 0) {
      finish(it);
      return Outcome::kComplete;
    }
    return Outcome::kContinues;
  }
  // A chunk.
  if (!it->headerSeen || message.data.size() > it->expected - it->received) {
    clipLog("data without its header or past the announced size; the transfer fails");
    finish(it);
    return Outcome::kFailed;
  }
  // Data for a file goes on only while the asker still waits: nothing tells
  // it otherwise that the asker gave up.
  const bool written =
      it->file >= 0 ? !hungUp(it->fd) && system::writeWhole(it->file, message.data)
                    : writeAll(it->fd, message.data.data(), message.data.size(), kWriteTimeoutMs);
  if (!written) {
    clipLog("the agent's data could not be written on; the transfer fails");
    finish(it);
    return Outcome::kFailed;
  }
  it->received += message.data.size();
  // Completion is checked before the more flag, so a last chunk that is full and flagged more
  // still completes: 32512 announced, one chunk of 32512.
  if (it->received == it->expected) {
    finish(it);
    return Outcome::kComplete;
  }
  // A chunk flagged as the last that leaves the transfer short fails it: 100 announced, 50 sent
  // with more 0 ends 50 short.
  if (message.more == 0) {
    clipLog("the transfer ended %llu bytes short of its announced size",
            static_cast<unsigned long long>(it->expected - it->received));
    finish(it);
    return Outcome::kFailed;
  }
  return Outcome::kContinues;
}

size_t TransferTable::expire(Clock::time_point now, Clock::duration idle) {
  std::lock_guard guard(mutex_);
  size_t ended = 0;
  for (auto it = transfers_.begin(); it != transfers_.end();) {
    // The comparison is >=, so a transfer exactly `idle` old is given up. Expired tags are not put
    // in ended_, so later data for them counts as an unknown tag.
    if (now - it->lastActivity >= idle) {
      clipLog("a transfer got no answer in time and is given up");
      close(*it);
      it = transfers_.erase(it);
      ++ended;
    } else {
      ++it;
    }
  }
  return ended;
}

size_t TransferTable::size() const {
  std::lock_guard guard(mutex_);
  return transfers_.size();
}

void TransferTable::clear() {
  std::lock_guard guard(mutex_);
  // Unlike finish, clear leaves ended_ as it is.
  for (Transfer& t : transfers_)
    close(t);
  transfers_.clear();
}

}  // namespace zel::clipboard
