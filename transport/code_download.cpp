#include "transport/code_download.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "shared/agent_requests.h"
#include "shared/code_download.h"
#include "shared/codes.h"
#include "transport/companion_files.h"
#include "transport/connect_context.h"
#include "transport/overlay_file.h"

namespace zel::transport {

namespace {

constexpr uint16_t kSecondOverlayArchitecture = 0x200;

// One chunk request; the acknowledgement, or nothing when the agent did not answer.
std::optional<shared::CodeChunkReply> sendChunk(SessionChannel& handle, uint16_t number,
                                                uint8_t codeType, uint16_t offset,
                                                std::span<const uint8_t> chunk) {
  std::vector<uint8_t> buffer = shared::encodeCodeChunk(number, codeType, offset, chunk);
  const size_t requestSize = buffer.size();
  buffer.resize(shared::kTransactionBufferSize);
  const uint32_t length =
      handle.transact(buffer.data(), static_cast<uint32_t>(requestSize),
                      static_cast<uint32_t>(buffer.size()), kConnectStepTimeoutMs);
  if (length == 0) return std::nullopt;
  return shared::decodeCodeChunkReply(std::span<const uint8_t>(buffer.data(), length));
}

}  // namespace

int32_t sendCodeBlock(SessionChannel& handle, uint8_t codeType, std::span<const uint8_t> block) {
  size_t offset = 0;
  uint16_t number = 0;
  while (offset < block.size()) {
    const size_t length = std::min(block.size() - offset, shared::kCodeChunkLimit);
    const bool last = offset + length == block.size();
    const uint16_t sent = last ? shared::kLastCodeChunk : number;
    const std::span<const uint8_t> chunk = block.subspan(offset, length);
    const uint16_t sum = shared::codeByteSum(chunk);
    int mismatches = 0;
    while (true) {
      const std::optional<shared::CodeChunkReply> reply =
          sendChunk(handle, sent, codeType, static_cast<uint16_t>(offset), chunk);
      if (!reply) return code_result::kFailed;
      if (reply->chunkNumber == sent && reply->sum == sum) break;
      if (++mismatches >= kCodeChunkAttempts) return code_result::kMismatched;
    }
    offset += length;
    ++number;
  }
  return code_result::kDone;
}

int32_t downLoadNewCode(SessionChannel& handle, uint8_t codeType) {
  shared::SessionArea& area = *handle.area();
  if (area.osType != shared::os_type::kAcceptsCode) return code_result::kDone;
  const bool secondOverlay = (area.architectureType & kSecondOverlayArchitecture) != 0;
  if (codeType == 1 && !secondOverlay && (area.agentFlags & shared::agent_flag::kSecondOverlay)) {
    codeType = 2;
  }
  if (codeType == shared::code_type::kNone) {
    if (!sendChunk(handle, shared::kLastCodeChunk, codeType, 0, {})) return code_result::kFailed;
    area.loadedCodeType = shared::code_type::kNone;
    return code_result::kDone;
  }
  const uint8_t loaded = area.loadedCodeType;
  if (loaded == codeType || loaded == shared::code_type::kNtAgent ||
      loaded == shared::code_type::kNoCode) {
    return code_result::kDone;
  }
  area.loadedCodeType = shared::code_type::kNone;
  if (codeType < shared::code_type::kFirstBlock || codeType > shared::code_type::kLastBlock) {
    return code_result::kFailed;
  }
  const std::optional<std::vector<uint8_t>> block =
      readOverlayBlock(companionDirectory() / (secondOverlay ? kSecondOverlayFile : kOverlayFile),
                       codeType, area.largestCodeBlock);
  if (!block) return code_result::kFailed;
  const int32_t sent = sendCodeBlock(handle, codeType, *block);
  if (sent == code_result::kDone) area.loadedCodeType = codeType;
  return sent;
}

}  // namespace zel::transport
