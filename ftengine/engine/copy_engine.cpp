#include "ftengine/engine/copy_engine.h"

#include <unistd.h>

#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "ftengine/engine/data_stream_receiver.h"
#include "ftengine/engine/data_stream_sender.h"
#include "ftengine/engine/engine_registry.h"
#include "ftengine/engine/ft_exchange.h"
#include "ftengine/engine/local_file.h"
#include "ftengine/engine/overlapped_writer.h"
#include "ftengine/engine/remote_operations.h"
#include "ftengine/wire/byte_order.h"
#include "ftengine/wire/ft_file_time.h"
#include "ftengine/wire/ft_protocol.h"
#include "ftengine/wire/ft_replies.h"
#include "ftengine/wire/ft_requests.h"
#include "ftengine/wire/ft_status.h"
#include "ftengine/wire/ft_stream_messages.h"

namespace zel::ftengine {

PreparedFlags prepareFlags(std::uint32_t flags, PeerClass peer) {
  PreparedFlags prepared;
  if (peer == PeerClass::Mac) return prepared;
  prepared.request = flags & ~static_cast<std::uint32_t>(FTF_TEXT);
  prepared.stream = flags;
  return prepared;
}

namespace {

using Clock = std::chrono::steady_clock;

struct TransferParameters {
  std::shared_ptr<FtTransfer> transfer;
  std::uint32_t flags = 0;
  std::string remotePath;
  std::string localPath;
};

// An exchange on the transfer's own queue, under the session's exchange
// lock; the reply lands in the transfer's request buffer. A cancel meanwhile
// does not end the wait (see FtTransfer): an agent that accepts is told by
// the stream that follows.
std::int32_t transferExchange(FtTransfer& transfer, const WireMessage& request, std::size_t room,
                              std::size_t& length) {
  FtSession& session = *transfer.session();
  std::int32_t result = FT_WIN32_FILENAME_TOO_LONG;
  if (!request.empty() && request.size() <= session.bufferSize()) {
    std::lock_guard<std::mutex> hold(session.exchangeLock());
    result = exchange(
        &transfer.queue(),
        [&session](std::span<const std::uint8_t> m) { return session.send(m, true); }, request,
        std::span(transfer.requestBuffer()).first(room), length, session.replyTimeout());
  }
  transfer.requestDone();
  return result;
}

// Waits for the agent's final message of an upload: a status message whose
// status is the result. Keep-alives only renew the wait.
std::int32_t awaitFinalStatus(FtTransfer& transfer) {
  FtSession& session = *transfer.session();
  std::vector<std::uint8_t>& buffer = transfer.streamBuffer();
  while (true) {
    switch (transfer.queue().waitForData(session.replyTimeout())) {
      case FtQueue::Wait::TimedOut:
        return FTERR_TIMEOUT;
      case FtQueue::Wait::Woken:
        continue;
      case FtQueue::Wait::Ready:
        break;
    }
    std::size_t length = 0;
    if (transfer.queue().take(std::span(buffer).first(FT_HEADER_SIZE), length) !=
        FtQueue::Take::Taken) {
      return FTERR_RECEIVE;
    }
    StreamMessage m;
    if (decodeStreamMessage(std::span(buffer).first(length), m) != FT_OK) return FTERR_PROTOCOL;
    if (m.op == FTM_KEEPALIVE) continue;
    if (m.op != FTM_STATUS) return FTERR_UNEXPECTED;
    return m.status;
  }
}

void upload(TransferParameters p) {
  FtTransfer& transfer = *p.transfer;
  FtSession& session = *transfer.session();
  UploadSource source;
  if (const std::int32_t opened = openUploadSource(p.localPath, source); opened != 0) {
    transfer.recordFailure(opened);
    return;
  }
  const PeerClass peer = session.peer();
  const PreparedFlags flags = prepareFlags(p.flags, peer);
  FileDescription description;
  description.flags = source.size == 0 ? 0 : flags.request;
  description.transferTag = transfer.tag();
  description.attributes = source.attributes;
  description.size = source.size;
  description.creationTime = source.creationTime;
  description.lastAccessTime = source.lastAccessTime;
  description.lastWriteTime = source.lastWriteTime;
  if (peer == PeerClass::UnixTime) {
    description.creationTime = toUnixPeerTime(description.creationTime);
    description.lastAccessTime = toUnixPeerTime(description.lastAccessTime);
    description.lastWriteTime = toUnixPeerTime(description.lastWriteTime);
  }
  description.remotePath = p.remotePath;
  std::size_t length = 0;
  std::int32_t result =
      transferExchange(transfer, encodeSendRequest(session.tag(), description), 15, length);
  std::uint32_t peerTag = 0;
  if (result == FT_OK) {
    Decoded<ValueReply> d =
        decodeValueReply(std::span(transfer.requestBuffer()).first(length), FTM_SEND);
    result = d.result;
    if (d.body) peerTag = d.body->agentTag;
  }
  if (result == FT_OK && source.size != 0) {
    DataStreamSender sender(transfer, peerTag, flags.stream, session.bufferSize() - 83);
    if (!sender.sendFile(source.fd)) result = transfer.status();
  }
  // After the last block there is nothing left to cancel: the result is the
  // agent's.
  if (result == FT_OK && transfer.beginCommit()) result = awaitFinalStatus(transfer);
  ::close(source.fd);
  if (result != FT_OK) transfer.recordFailure(result);
}

// The download's file output: bytes collect in the file buffer (of the
// transfer buffer size) and go to the overlapped writer whenever it is full,
// and once more at the end; each write is reported as progress, so a host's
// progress moves in steps of at most one buffer.
class FileOutput {
 public:
  FileOutput(FtTransfer& transfer, int fd)
      : transfer_(transfer), buffer_(transfer.fileBuffer()), writer_(fd, transfer.writeBuffer()) {}

  std::int32_t append(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const std::size_t take = std::min(bytes.size(), buffer_.size() - used_);
      std::memcpy(buffer_.data() + used_, bytes.data(), take);
      used_ += take;
      bytes = bytes.subspan(take);
      if (used_ == buffer_.size()) {
        if (const std::int32_t failed = flush(); failed != FT_OK) return failed;
      }
    }
    return FT_OK;
  }

  std::int32_t flush() {
    if (used_ == 0) return FT_OK;
    if (transfer_.status() != FT_OK) return transfer_.status();
    const std::int32_t started = writer_.write(buffer_, used_);
    if (started == FT_OK) {
      FtSession& session = *transfer_.session();
      session.call(nullptr, FTCB_PROGRESS, nullptr, static_cast<std::uint32_t>(used_),
                   transfer_.user());
    }
    used_ = 0;
    return started;
  }

  std::int32_t finish() {
    if (const std::int32_t flushed = flush(); flushed != FT_OK) return flushed;
    return writer_.finish();
  }

 private:
  FtTransfer& transfer_;
  std::vector<std::uint8_t>& buffer_;
  std::size_t used_ = 0;
  OverlappedWriter writer_;
};

// Receives the data stream into the output; the status says how it ended.
// A cancel, noticed at any step, is answered with one cancel block; so is a
// stream that runs past the announced size, since the agent is still
// sending and nothing more of it will be taken.
void receiveStream(FtTransfer& transfer, std::uint32_t peerTag, std::uint32_t flags,
                   std::optional<std::uint64_t> announcedSize, FileOutput& output) {
  FtSession& session = *transfer.session();
  DataStreamReceiver receiver(
      flags, FtTransfer::kBufferSize,
      [&output](std::span<const std::uint8_t> bytes) { return output.append(bytes); },
      announcedSize);
  // Each message is handed over from the queue as it is, not copied.
  std::vector<std::uint8_t> message;
  while (receiver.state() == DataStreamReceiver::State::Receiving && transfer.status() == FT_OK) {
    const FtQueue::Wait wait = transfer.queue().waitForData(session.replyTimeout());
    if (wait == FtQueue::Wait::Woken) continue;
    if (wait == FtQueue::Wait::TimedOut) {
      transfer.recordFailure(FTERR_TIMEOUT);
      break;
    }
    if (transfer.queue().takeMessage(message, FtTransfer::kBufferSize) != FtQueue::Take::Taken) {
      transfer.recordFailure(FTERR_RECEIVE);
      break;
    }
    if (receiver.take(message) == DataStreamReceiver::State::Failed) {
      transfer.recordFailure(receiver.status());
    }
  }
  if (transfer.status() == FT_OK) {
    if (const std::int32_t finished = output.finish(); finished != FT_OK) {
      transfer.recordFailure(finished);
    }
  }
  if (transfer.status() == FTERR_CANCELLED || receiver.overran()) {
    session.send(encodeCancelBlock(peerTag), false);
  }
  // A stream that failed takes no more messages: whatever still arrives is
  // dropped at once rather than held up behind a write that may hang.
  if (transfer.status() != FT_OK) transfer.queue().close();
}

void download(TransferParameters p) {
  FtTransfer& transfer = *p.transfer;
  FtSession& session = *transfer.session();
  DownloadTarget target(p.localPath);
  if (const std::int32_t prepared = target.prepare(); prepared != 0) {
    transfer.recordFailure(prepared);
    return;
  }
  const PeerClass peer = session.peer();
  const PreparedFlags flags = prepareFlags(p.flags, peer);
  std::size_t length = 0;
  const WireMessage request =
      encodeTaggedPathRequest(FTM_GET, session.tag(), flags.request, transfer.tag(), p.remotePath);
  std::int32_t result = transferExchange(transfer, request, 51, length);
  GetReply reply;
  if (result == FT_OK) {
    Decoded<GetReply> d = decodeGetReply(std::span(transfer.requestBuffer()).first(length));
    result = d.result;
    if (d.body) reply = *d.body;
  }
  if (result != FT_OK) {
    transfer.recordFailure(result);
    return;
  }
  {
    FileOutput output(transfer, target.fd());
    if (peer == PeerClass::UnixTime || reply.size != 0) {
      // A Unix-time agent streams files whose size it cannot tell (those
      // that report 0, such as /proc files); every other size is held to.
      std::optional<std::uint64_t> announcedSize;
      if (peer != PeerClass::UnixTime || reply.size != 0) announcedSize = reply.size;
      receiveStream(transfer, reply.agentTag, flags.stream, announcedSize, output);
    } else if (transfer.status() == FTERR_CANCELLED) {
      // Cancelled while the agent answered: it waits for word of the end.
      session.send(encodeCancelBlock(reply.agentTag), false);
    } else if (const std::int32_t finished = output.finish(); finished != FT_OK) {
      transfer.recordFailure(finished);
    }
  }
  if (!transfer.beginCommit()) {
    // Messages still on their way find the queue closed; the agent is given
    // a moment to notice the end before the tag is forgotten.
    transfer.queue().close();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    return;
  }
  session.send(encodeStatusMessage(session.tag(), FT_OK, reply.agentTag), false);
  if (peer == PeerClass::UnixTime) {
    reply.lastAccessTime = fromUnixPeerTime(reply.lastAccessTime);
    reply.lastWriteTime = fromUnixPeerTime(reply.lastWriteTime);
  }
  if (const std::int32_t committed =
          target.commit(reply.attributes, reply.lastAccessTime, reply.lastWriteTime);
      committed != 0) {
    transfer.recordFailure(committed);
  }
}

void runTransfer(Direction direction, TransferParameters p) {
  std::shared_ptr<FtTransfer> transfer = p.transfer;
  try {
    if (direction == Direction::Upload) {
      upload(std::move(p));
    } else {
      download(std::move(p));
    }
  } catch (const std::bad_alloc&) {
    transfer->recordFailure(8);  // ERROR_NOT_ENOUGH_MEMORY
  } catch (...) {
    transfer->recordFailure(FTERR_EXCEPTION);
  }
  forgetTransfer(*transfer);
  transfer->complete();
}

}  // namespace

std::shared_ptr<FtTransfer> startTransfer(const std::shared_ptr<FtSession>& session,
                                          Direction direction, std::uint32_t flags,
                                          std::string remotePath, std::string localPath,
                                          void* user) {
  std::shared_ptr<FtTransfer> transfer = std::make_shared<FtTransfer>(session, user);
  auto endAtOnce = [&transfer](std::int32_t status) {
    transfer->recordFailure(status);
    transfer->complete();
    registry().transfers.add(transfer);
    return transfer;
  };
  if (!session) return endAtOnce(FTERR_BAD_SESSION);
  const std::uint8_t op = direction == Direction::Upload ? FTM_SEND : FTM_GET;
  if (!session->offers(op)) return endAtOnce(FTERR_NOT_SUPPORTED);
  if (remotePath.size() > FT_MAX_REMOTE_PATH || localPath.size() > FT_MAX_LOCAL_PATH) {
    return endAtOnce(FT_WIN32_FILENAME_TOO_LONG);
  }
  if (!registerTransfer(transfer)) return endAtOnce(FTERR_NO_MEMORY);
  registry().transfers.add(transfer);
  session->attach(transfer);
  TransferParameters p{transfer, flags, std::move(remotePath), std::move(localPath)};
  try {
    transfer->start(std::thread(runTransfer, direction, std::move(p)));
  } catch (const std::system_error&) {
    forgetTransfer(*transfer);
    return endAtOnce(8);  // ERROR_NOT_ENOUGH_MEMORY: no thread could be made
  }
  return transfer;
}

}  // namespace zel::ftengine
