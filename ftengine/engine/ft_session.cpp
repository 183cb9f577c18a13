#include "ftengine/engine/ft_session.h"

#include <algorithm>

#include "ftengine/engine/ft_exchange.h"
#include "ftengine/wire/ft_status.h"

namespace zel::ftengine {

FtSession::FtSession(std::string address, void* user, std::uint32_t replyTimeoutMs,
                     std::uint32_t bufferSize)
    : address_(std::move(address)),
      user_(user),
      replyTimeout_(replyTimeoutMs),
      bufferSize_(bufferSize),
      requestBuffer_(bufferSize) {}

void FtSession::setCaps(std::span<const std::uint8_t, FT_CAPS_SIZE> record) {
  std::lock_guard<std::mutex> hold(stateLock_);
  std::copy(record.begin(), record.end(), caps_.begin());
}

std::array<std::uint8_t, FT_CAPS_SIZE> FtSession::capsRecord() const {
  std::lock_guard<std::mutex> hold(stateLock_);
  return caps_;
}

FtCaps FtSession::caps() const {
  const std::array<std::uint8_t, FT_CAPS_SIZE> record = capsRecord();
  return decodeCaps(record);
}

PeerClass FtSession::peer() const {
  return peerClassOf(caps());
}

bool FtSession::offers(std::uint8_t requestOp) const {
  return zel::ftengine::offers(caps(), requestOp);
}

int FtSession::call(FT_SESSION* session, int type, void* data, std::uint32_t length,
                    void* user) const {
  FT_CALLBACK callback = callback_.load();
  return callback == nullptr ? 0 : callback(session, type, data, length, user);
}

bool FtSession::send(std::span<const std::uint8_t> message, bool asSession) {
  // The host only reads the message; the callback's type has no const.
  void* data = const_cast<std::uint8_t*>(message.data());
  return call(asSession ? handle() : nullptr, FTCB_SEND, data,
              static_cast<std::uint32_t>(message.size()), user_) != 0;
}

std::int32_t FtSession::exchangeReply(std::span<const std::uint8_t> request, std::size_t room,
                                      const ReadReply& read) {
  std::lock_guard<std::mutex> hold(exchangeLock_);
  std::size_t length = 0;
  const std::span<std::uint8_t> reply(requestBuffer_.data(), std::min(room, requestBuffer_.size()));
  std::int32_t result = exchange(
      &replies_, [this](std::span<const std::uint8_t> m) { return send(m, true); }, request, reply,
      length, replyTimeout_);
  if (result == FT_OK) result = read(reply.first(length));
  replies_.flush();
  return result;
}

void FtSession::setSearchStream(std::shared_ptr<FtTransfer> stream) {
  std::lock_guard<std::mutex> hold(stateLock_);
  searchStream_ = std::move(stream);
}

std::shared_ptr<FtTransfer> FtSession::searchStream() const {
  std::lock_guard<std::mutex> hold(stateLock_);
  return searchStream_;
}

void FtSession::attach(const std::shared_ptr<FtTransfer>& transfer) {
  std::lock_guard<std::mutex> hold(stateLock_);
  std::erase_if(transfers_, [](const std::weak_ptr<FtTransfer>& t) { return t.expired(); });
  transfers_.push_back(transfer);
}

std::vector<std::shared_ptr<FtTransfer>> FtSession::transfers() {
  std::lock_guard<std::mutex> hold(stateLock_);
  std::vector<std::shared_ptr<FtTransfer>> live;
  for (const auto& t : transfers_) {
    if (auto held = t.lock()) live.push_back(std::move(held));
  }
  return live;
}

}  // namespace zel::ftengine
