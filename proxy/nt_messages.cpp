#include "proxy/nt_messages.h"

#include "shared/byte_order.h"

namespace zel::proxy {

namespace {

constexpr uint8_t kGroup = 0;
constexpr uint8_t kTokenChunk = 5;
constexpr uint8_t kAnswerFetch = 6;
constexpr size_t kChunkHeader = 12;
constexpr size_t kFetchSize = 8;
constexpr size_t kChunkReplySize = 6;
constexpr size_t kAnswerHeader = 10;

}  // namespace

std::vector<uint8_t> encodeNtTokenChunk(uint16_t sequence, uint16_t context, uint16_t total,
                                        uint16_t offset, std::span<const uint8_t> chunk) {
  std::vector<uint8_t> request(kChunkHeader);
  request[0] = kGroup;
  request[1] = kTokenChunk;
  shared::storeU16(&request[2], sequence);
  shared::storeU16(&request[4], context);
  shared::storeU16(&request[6], total);
  shared::storeU16(&request[8], offset);
  shared::storeU16(&request[10], static_cast<uint16_t>(chunk.size()));
  request.insert(request.end(), chunk.begin(), chunk.end());
  return request;
}

std::vector<uint8_t> encodeNtAnswerFetch(uint16_t sequence, uint16_t context, uint16_t offset) {
  std::vector<uint8_t> request(kFetchSize);
  request[0] = kGroup;
  request[1] = kAnswerFetch;
  shared::storeU16(&request[2], sequence);
  shared::storeU16(&request[4], context);
  shared::storeU16(&request[6], offset);
  return request;
}

std::optional<NtChunkReply> decodeNtChunkReply(std::span<const uint8_t> reply) {
  if (reply.size() < kChunkReplySize) return std::nullopt;
  return NtChunkReply{shared::loadU16(&reply[2]), shared::loadU16(&reply[4])};
}

std::optional<NtAnswerReply> decodeNtAnswerReply(std::span<const uint8_t> reply) {
  if (reply.size() < kAnswerHeader) return std::nullopt;
  NtAnswerReply answer;
  answer.status = shared::loadU16(&reply[2]);
  answer.offset = shared::loadU16(&reply[4]);
  answer.total = shared::loadU16(&reply[6]);
  size_t length = shared::loadU16(&reply[8]);
  if (length > reply.size() - kAnswerHeader) return std::nullopt;
  answer.chunk = reply.subspan(kAnswerHeader, length);
  return answer;
}

}  // namespace zel::proxy
