#include "ftengine/engine/data_stream_sender.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ftengine/engine/local_file.h"
#include "ftengine/pack/stream_packer.h"
#include "ftengine/wire/ft_protocol.h"
#include "ftengine/wire/ft_status.h"
#include "ftengine/wire/ft_stream_messages.h"

namespace zel::ftengine {

DataStreamSender::DataStreamSender(FtTransfer& transfer, std::uint32_t peerTag, std::uint32_t flags,
                                   std::size_t blockSize)
    : transfer_(transfer),
      session_(*transfer.session()),
      peerTag_(peerTag),
      flags_(flags),
      blockSize_(blockSize),
      payloadRoom_(blockSize - FT_DATA_OVERHEAD),
      lastSent_(std::chrono::steady_clock::now()) {}

bool DataStreamSender::sendMessage(std::span<const std::uint8_t> message) {
  if (!session_.send(message, false)) {
    transfer_.recordFailure(FTERR_SEND);
    return false;
  }
  lastSent_ = std::chrono::steady_clock::now();
  return true;
}

bool DataStreamSender::mayGoOn() {
  const std::int32_t status = transfer_.status();
  if (status == FT_OK) return true;
  if (status == FTERR_CANCELLED && !cancelSent_) {
    cancelSent_ = true;
    sendMessage(encodeCancelBlock(peerTag_));
  }
  return false;
}

void DataStreamSender::keepAlive() {
  if (std::chrono::steady_clock::now() - lastSent_ > session_.replyTimeout() / 2) {
    sendMessage(encodeKeepAlive(peerTag_));
  }
}

bool DataStreamSender::sendPayload(std::span<const std::uint8_t> payload) {
  if (!mayGoOn()) return false;
  std::vector<std::uint8_t>& block = transfer_.requestBuffer();
  if (!payload.empty() && payload.data() != block.data() + FT_DATA_HEADER_SIZE) {
    std::memcpy(block.data() + FT_DATA_HEADER_SIZE, payload.data(), payload.size());
  }
  DataBlockFields fields;
  fields.status = payload.size() < blockSize_ - 26 ? FT_OK : FTERR_MORE;
  fields.peerTag = peerTag_;
  fields.flags = flags_;
  fields.sequence = nextSequence_++;
  const std::size_t length = finishDataBlock(block, payload.size(), fields);
  lastWasMore_ = fields.status == FTERR_MORE;
  return sendMessage(std::span(block).first(length));
}

bool DataStreamSender::sendFile(int fd) {
  std::vector<std::uint8_t>& file = transfer_.fileBuffer();
  const std::size_t readSize = std::min(blockSize_, file.size());
  std::unique_ptr<StreamPacker> packer;
  std::vector<std::uint8_t>& block = transfer_.requestBuffer();
  std::size_t pending = 0;  // plain payload bytes gathered in the block
  if (flags_ & FTF_COMPRESS) {
    const LineEnds lineEnds = (flags_ & FTF_TEXT) ? LineEnds::Text : LineEnds::Binary;
    packer = std::make_unique<StreamPacker>(
        payloadRoom_, lineEnds,
        [this](std::span<const std::uint8_t> payload) { return sendPayload(payload); });
  }
  bool first = true;
  while (true) {
    if (!first) {
      if (!mayGoOn()) return false;
      keepAlive();
    }
    first = false;
    // Plain bytes are read straight into the block's payload; packed ones
    // into the file buffer, from which the packer fills the block.
    std::uint8_t* into = packer ? file.data() : block.data() + FT_DATA_HEADER_SIZE + pending;
    const std::size_t want = packer ? readSize : payloadRoom_ - pending;
    ssize_t n;
    do {
      n = ::read(fd, into, want);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      transfer_.recordFailure(win32ErrorOf(errno));
      return false;
    }
    if (n == 0) break;
    session_.call(nullptr, FTCB_PROGRESS, nullptr, static_cast<std::uint32_t>(n), transfer_.user());
    if (packer) {
      if (!packer->write(std::span(file).first(static_cast<std::size_t>(n)))) return false;
      continue;
    }
    pending += static_cast<std::size_t>(n);
    if (pending == payloadRoom_) {
      if (!sendPayload(std::span(block).subspan(FT_DATA_HEADER_SIZE, pending))) return false;
      pending = 0;
    }
  }
  if (packer) {
    if (!packer->finish()) return false;
  } else if (pending != 0 || nextSequence_ == 1 || lastWasMore_) {
    if (!sendPayload(std::span(block).subspan(FT_DATA_HEADER_SIZE, pending))) return false;
  }
  if (lastWasMore_ && !sendPayload({})) return false;
  return true;
}

}  // namespace zel::ftengine
