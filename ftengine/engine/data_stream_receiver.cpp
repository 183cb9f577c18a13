#include "ftengine/engine/data_stream_receiver.h"

#include <utility>

#include "ftengine/wire/ft_protocol.h"

namespace zel::ftengine {

DataStreamReceiver::DataStreamReceiver(std::uint32_t flags, std::size_t fileBufferSize,
                                       FileSink sink)
    : sink_(std::move(sink)) {
  if (flags & FTF_COMPRESS) {
    const LineEnds lineEnds = (flags & FTF_TEXT) ? LineEnds::Text : LineEnds::Binary;
    unpacker_ = std::make_unique<StreamUnpacker>(lineEnds, fileBufferSize,
                                                 [this](std::span<const std::uint8_t> bytes) {
                                                   sinkStatus_ = sink_(bytes);
                                                   return sinkStatus_ == FT_OK;
                                                 });
  }
}

DataStreamReceiver::~DataStreamReceiver() = default;

void DataStreamReceiver::fail(std::int32_t status) {
  state_ = State::Failed;
  status_ = status;
}

DataStreamReceiver::State DataStreamReceiver::take(std::span<const std::uint8_t> message) {
  if (state_ != State::Receiving) return state_;
  switch (checker_.take(message)) {
    case DataStreamChecker::Step::KeepAlive:
      return state_;
    case DataStreamChecker::Step::Failed:
      fail(checker_.failure());
      return state_;
    case DataStreamChecker::Step::Payload:
      break;
  }
  const std::span<const std::uint8_t> payload = checker_.payload();
  if (unpacker_) {
    UnpackStatus unpacked = unpacker_->write(payload);
    if (unpacked == UnpackStatus::Ok && checker_.lastBlock()) unpacked = unpacker_->finish();
    if (unpacked == UnpackStatus::SinkFailed) {
      fail(sinkStatus_);
      return state_;
    }
    if (unpacked != UnpackStatus::Ok) {
      fail(FTERR_PROTOCOL);
      return state_;
    }
  } else if (!payload.empty()) {
    const std::int32_t written = sink_(payload);
    if (written != FT_OK) {
      fail(written);
      return state_;
    }
  }
  if (checker_.lastBlock()) state_ = State::Complete;
  return state_;
}

}  // namespace zel::ftengine
