#include "ftengine/engine/data_stream_receiver.h"

#include <utility>

#include "ftengine/wire/ft_protocol.h"

namespace zel::ftengine {

DataStreamReceiver::DataStreamReceiver(std::uint32_t flags, std::size_t fileBufferSize,
                                       FileSink sink, std::optional<std::uint64_t> announcedSize)
    : sink_(std::move(sink)), announcedSize_(announcedSize) {
  if (flags & FTF_COMPRESS) {
    text_ = (flags & FTF_TEXT) != 0;
    const LineEnds lineEnds = text_ ? LineEnds::Text : LineEnds::Binary;
    unpacker_ = std::make_unique<StreamUnpacker>(lineEnds, fileBufferSize,
                                                 [this](std::span<const std::uint8_t> bytes) {
                                                   if (pastAnnouncedSize()) {
                                                     sinkStatus_ = FTERR_SIZE_MISMATCH;
                                                     return false;
                                                   }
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

std::uint64_t DataStreamReceiver::carried() const {
  return unpacker_ ? unpacker_->charactersOut() : plainBytes_;
}

bool DataStreamReceiver::pastAnnouncedSize() {
  if (announcedSize_ && carried() > *announcedSize_) overran_ = true;
  return overran_;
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
    if (unpacked == UnpackStatus::Ok && pastAnnouncedSize()) {
      fail(FTERR_SIZE_MISMATCH);
      return state_;
    }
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
    plainBytes_ += payload.size();
    if (pastAnnouncedSize()) {
      fail(FTERR_SIZE_MISMATCH);
      return state_;
    }
    const std::int32_t written = sink_(payload);
    if (written != FT_OK) {
      fail(written);
      return state_;
    }
  }
  if (checker_.lastBlock()) {
    // Text mode may carry fewer bytes than the file has (its CRs stay home).
    if (announcedSize_ && !text_ && carried() < *announcedSize_) {
      fail(FTERR_SIZE_MISMATCH);
      return state_;
    }
    state_ = State::Complete;
  }
  return state_;
}

}  // namespace zel::ftengine
