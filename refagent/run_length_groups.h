// The agent's run-length coding of values of 1, 2 or 4 bytes (planar DIB
// rows, text-screen cells and frame-buffer patches alike): a control value of
// the same size; with its top bit set the next value is repeated (the
// control without that bit) times, else that many literal values follow.
// Runs of three or more equal values are repeats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zel::refagent {

std::vector<uint8_t> valueRuns(std::span<const uint8_t> values, size_t valueBytes);

// The runs of byte values appended to `out`.
void appendRunLengthGroups(std::span<const uint8_t> values, std::vector<uint8_t>& out);

}  // namespace zel::refagent
