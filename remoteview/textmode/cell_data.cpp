/*
 * Decodes the run-length cell stream described in the header, passing each decoded value and its
 * cell index to a callback and returning how many were delivered.
 */
#include "remoteview/textmode/cell_data.h"

namespace zel::remoteview::textmode {

size_t decodeCells(std::span<const uint8_t> data, CellForm form, uint32_t firstCell,
                   uint32_t cellLimit, const std::function<void(uint32_t, uint16_t)>& cell) {
  const size_t unit = form == CellForm::Words ? 2 : 1;
  // The repeat bit is bit 15 of a word control and bit 7 of a byte control. In both forms the
  // count comes from bits 0 to 6.
  const uint16_t repeatBit = form == CellForm::Words ? 0x8000 : 0x80;
  size_t pos = 0;
  auto read = [&](uint16_t& out) {
    // A read fails when fewer than one unit of bytes remain. Word units are little-endian.
    if (data.size() - pos < unit) return false;
    out = unit == 2 ? uint16_t(data[pos] | (data[pos + 1] << 8)) : data[pos];
    pos += unit;
    return true;
  };
  uint32_t index = firstCell;
  size_t delivered = 0;
  uint16_t control = 0;
  // For example the byte controls 0x83 with value 0x20 fill three cells with 0x20, and 0x02
  // followed by two bytes delivers those two values.
  while (index < cellLimit && read(control) && control != 0) {
    const uint32_t count = control & 0x7F;
    uint16_t value = 0;
    // A repeat control with count 0, such as 0x80, still uses up its value but fills no cells.
    if (control & repeatBit) {
      if (!read(value)) break;
      // A repeat run is cut at cellLimit, and the loop then ends on the limit.
      for (uint32_t k = 0; k < count && index < cellLimit; ++k, ++delivered)
        cell(index++, value);
    } else {
      for (uint32_t k = 0; k < count && index < cellLimit; ++k, ++delivered) {
        // A literal run that ends early returns the count of values delivered so far.
        if (!read(value)) return delivered;
        cell(index++, value);
      }
    }
  }
  return delivered;
}

}  // namespace zel::remoteview::textmode
