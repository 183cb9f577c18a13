// Sending agent code: agents of OS type 1 run a small resident core and take
// the code block a service needs from the console, in chunks over the
// request link, before the service is used.
#pragma once

#include <cstdint>
#include <span>

#include "transport/session_channel.h"

namespace zel::transport {

// Six mismatched acknowledgements of one chunk in a row end the transfer.
inline constexpr int kCodeChunkAttempts = 6;

namespace code_result {
inline constexpr int32_t kDone = 0;
inline constexpr int32_t kFailed = -1;      // no file, no block, or the agent did not answer
inline constexpr int32_t kMismatched = -2;  // the agent kept acknowledging another sum
}  // namespace code_result

// Makes sure the agent holds code block `codeType` (0xFF: asks it to drop
// its code). 0 when it does or needs none, else a code_result failure.
int32_t downLoadNewCode(SessionChannel& handle, uint8_t codeType);

// Sends `block` as code type `codeType` in chunks of 500 bytes, numbered 0,
// 1, ... and 0xFFFF for the last; each chunk is sent again until the agent
// acknowledges its number and byte sum.
int32_t sendCodeBlock(SessionChannel& handle, uint8_t codeType, std::span<const uint8_t> block);

}  // namespace zel::transport
