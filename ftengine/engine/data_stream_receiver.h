// The receiving side of a data stream, without threads or files: each message
// taken from the transfer's queue goes through the stream checks (keep-alive,
// status, kind, CRC, sequence) and its payload is unpacked (FTF_COMPRESS,
// with CR/LF conversion under FTF_TEXT) or passed on as it is, to a sink that
// stands for the file buffer. The flags in force are the ones the console
// prepared for the transfer; the blocks' own flags field is not trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

  DataStreamReceiver(std::uint32_t flags, std::size_t fileBufferSize, FileSink sink);
  ~DataStreamReceiver();

  // Feeds one message. After Complete or Failed, further messages change
  // nothing.
  State take(std::span<const std::uint8_t> message);

  State state() const { return state_; }
  // FT_OK while receiving and after completion; otherwise the first failure:
  // a stream code (FTERR_CRC, FTERR_SEQUENCE, FTERR_UNEXPECTED, ...), the
  // peer's status, the sink's code, or FTERR_PROTOCOL for a packed stream
  // that is not valid.
  std::int32_t status() const { return status_; }

 private:
  void fail(std::int32_t status);

  DataStreamChecker checker_;
  std::unique_ptr<StreamUnpacker> unpacker_;  // with FTF_COMPRESS only
  FileSink sink_;
  State state_ = State::Receiving;
  std::int32_t status_ = FT_OK;
  std::int32_t sinkStatus_ = FT_OK;
};

}  // namespace zel::ftengine
