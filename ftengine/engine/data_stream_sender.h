// The sending side of an upload's data stream. The file is read in pieces
// of the block size; the payloads go out as data blocks (23-byte header,
// payload, one undefined byte) with the peer's tag, the flags in force, a
// sequence number from 1 and the payload's CRC, packed when FTF_COMPRESS is
// in force. A block whose payload is shorter than block size - 26 bytes is
// the last one; a stream whose last payload was longer ends with an empty
// block, so every stream ends with a status-0 block.
//
// Before every read after the first and before every block, the transfer's
// status is looked at: a cancel sends the 24-byte cancel block (once) and
// stops, any other failure stops without a message. A keep-alive goes out
// before a read when more than half the reply time-out has passed since the
// last message, so a slow reader does not make the agent give up.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "ftengine/engine/ft_session.h"
#include "ftengine/engine/ft_transfer.h"

namespace zel::ftengine {

class DataStreamSender {
 public:
  DataStreamSender(FtTransfer& transfer, std::uint32_t peerTag, std::uint32_t flags,
                   std::size_t blockSize);

  // Sends the file read from fd. Returns true when the whole stream went
  // out; otherwise the transfer's status says why.
  bool sendFile(int fd);

 private:
  bool sendPayload(std::span<const std::uint8_t> payload);
  bool sendMessage(std::span<const std::uint8_t> message);
  // Looks at the status before a step: false when the stream is to stop.
  bool mayGoOn();
  void keepAlive();

  FtTransfer& transfer_;
  FtSession& session_;
  const std::uint32_t peerTag_;
  const std::uint32_t flags_;
  const std::size_t blockSize_;
  const std::size_t payloadRoom_;
  std::uint16_t nextSequence_ = 1;
  bool lastWasMore_ = false;
  bool cancelSent_ = false;
  std::chrono::steady_clock::time_point lastSent_;
};

}  // namespace zel::ftengine
