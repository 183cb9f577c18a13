// The agent's run-length groups of bytes (planar DIB rows and text-screen
// cells alike): a control byte with the count in bits 0..6, and with bit 7
// one value repeated `count` times, else `count` literal values. Repeats of
// three or more become a group of their own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zel::refagent {

void appendRunLengthGroups(std::span<const uint8_t> values, std::vector<uint8_t>& out);

}  // namespace zel::refagent
