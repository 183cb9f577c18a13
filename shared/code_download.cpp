#include "shared/code_download.h"

#include <algorithm>

#include "shared/byte_order.h"

namespace zel::shared {

std::vector<uint8_t> encodeCodeChunk(uint16_t chunkNumber, uint16_t codeType, uint16_t offset,
                                     std::span<const uint8_t> chunk) {
  const size_t length = std::min(chunk.size(), kCodeChunkLimit);
  std::vector<uint8_t> request(kCodeRequestSize, 0);
  request[0] = 0x00;
  request[1] = 0x01;
  storeU16(&request[2], chunkNumber);
  storeU16(&request[4], codeType);
  storeU16(&request[6], offset);
  storeU16(&request[8], static_cast<uint16_t>(length));
  std::copy_n(chunk.begin(), length, request.begin() + 10);
  return request;
}

std::optional<CodeChunkReply> decodeCodeChunkReply(std::span<const uint8_t> reply) {
  if (reply.size() < 10) return std::nullopt;
  return CodeChunkReply{loadU16(reply.data() + 4), loadU16(reply.data() + 8)};
}

uint16_t codeByteSum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) {
    sum += b;
  }
  return static_cast<uint16_t>(sum);
}

}  // namespace zel::shared
