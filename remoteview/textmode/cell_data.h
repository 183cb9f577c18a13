// The run-length cell data of a text screen (order 134 and the replies of a
// text-mode agent): groups of a control unit and values, ended by a control
// of 0. Count = bits 0..6 of the control; with the repeat bit (bit 7 of a
// byte control, bit 15 of a 16-bit one) one value follows and fills `count`
// cells, else `count` values follow. The 8-bit form has byte controls and
// values, the 16-bit form (NEC agents) little-endian u16 ones.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace zel::remoteview::textmode {

enum class CellForm : uint8_t { Bytes, Words };

// Calls `cell(index, value)` for each decoded value, from `firstCell` on,
// while the index stays below `cellLimit`; stops at a control of 0, at the
// end of the data or when a group runs past it. Returns the number of
// values delivered.
size_t decodeCells(std::span<const uint8_t> data, CellForm form, uint32_t firstCell,
                   uint32_t cellLimit, const std::function<void(uint32_t, uint16_t)>& cell);

}  // namespace zel::remoteview::textmode
