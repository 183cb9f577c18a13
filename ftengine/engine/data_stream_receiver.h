// The receiving side of a data stream, without threads or files: each message
// taken from the transfer's queue goes through the stream checks (keep-alive,
// status, kind, CRC, sequence) and its payload is unpacked (FTF_COMPRESS,
// with CR/LF conversion under FTF_TEXT) or passed on as it is, to a sink that
// stands for the file buffer. The flags in force are the ones the console
// prepared for the transfer; the blocks' own flags field is not trusted.
//
// Given the size the agent announced for the file, the receiver holds the
// stream to it: a stream that runs past it fails at once (FTERR_SIZE_MISMATCH,
// before the bytes beyond it reach the sink), and one that ends short of it
// fails at its last block. Text mode drops every CR on the agent's side, so
// there the stream may be shorter than the file and only running past the
// size is a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "ftengine/pack/stream_unpacker.h"
#include "ftengine/wire/ft_stream_messages.h"

namespace zel::ftengine {

class DataStreamReceiver {
 public:
  // Takes file bytes; returns FT_OK or the failure to record (for example
  // the Win32 code of a failed write).
  using FileSink = std::function<std::int32_t(std::span<const std::uint8_t> bytes)>;
  enum class State : std::uint8_t { Receiving, Complete, Failed };

  // announcedSize: the file's size as the agent announced it, or nothing
  // when the agent does not know it.
  DataStreamReceiver(std::uint32_t flags, std::size_t fileBufferSize, FileSink sink,
                     std::optional<std::uint64_t> announcedSize = std::nullopt);
  ~DataStreamReceiver();

  // Feeds one message. After Complete or Failed, further messages change
  // nothing.
  State take(std::span<const std::uint8_t> message);

  State state() const { return state_; }
  // FT_OK while receiving and after completion; otherwise the first failure:
  // a stream code (FTERR_CRC, FTERR_SEQUENCE, FTERR_UNEXPECTED, ...), the
  // peer's status, the sink's code, FTERR_PROTOCOL for a packed stream that
  // is not valid, or FTERR_SIZE_MISMATCH.
  std::int32_t status() const { return status_; }
  // True when the stream failed by running past the announced size: the
  // agent is still sending.
  bool overran() const { return overran_; }

 private:
  void fail(std::int32_t status);
  // The file bytes the stream has carried, without the CRs of text mode.
  std::uint64_t carried() const;
  bool pastAnnouncedSize();

  DataStreamChecker checker_;
  std::unique_ptr<StreamUnpacker> unpacker_;  // with FTF_COMPRESS only
  FileSink sink_;
  State state_ = State::Receiving;
  std::int32_t status_ = FT_OK;
  std::int32_t sinkStatus_ = FT_OK;
  std::optional<std::uint64_t> announcedSize_;
  bool text_ = false;
  std::uint64_t plainBytes_ = 0;  // without FTF_COMPRESS
  bool overran_ = false;
};

}  // namespace zel::ftengine
