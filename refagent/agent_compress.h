// The agent's encoder of the run-length tokens in which it may compress a
// view body: literal runs of up to 128 bytes (control byte n-1), fills of one
// byte repeated 3..66 times (0x80 + n-3) and fills of a two-byte value
// repeated 2..65 times (0xC0 + n-2).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zel::refagent {

std::vector<uint8_t> compressRuns(std::span<const uint8_t> input);

}  // namespace zel::refagent
