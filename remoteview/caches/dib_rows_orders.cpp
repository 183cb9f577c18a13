// Rows into a DIB slot: plain rows (166), planar run-length rows converted
// to the slot's depth (208), and their continuation (167).
#include <algorithm>
#include <cstring>
#include <vector>

#include "remoteview/caches/dib_rows.h"
#include "remoteview/caches/dib_slots.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

// The slot the rows transfer writes into, when it still holds the picture
// the transfer began on.
DibSlot* rowsTarget(ViewSession& s) {
  const TransferState& t = s.caches.transfer;
  if (t.rowsSlot < 0) return nullptr;
  DibSlot& slot = s.caches.dib[size_t(t.rowsSlot)];
  return slot.generation == t.rowsGeneration ? &slot : nullptr;
}

// Runs this order's rows from `start`; returns the order's length, or 0 when
// converted rows cannot be measured (the rest of the message is then lost).
int64_t runRows(ViewSession& s, const OrderBytes& o, size_t start) {
  TransferState& t = s.caches.transfer;
  DibSlot* slot = rowsTarget(s);
  const std::span<uint8_t> pixels = slot ? slot->pixels() : std::span<uint8_t>{};
  const int64_t rows = std::max<int64_t>(0, std::min(t.rowsPerOrder, t.rowsRemaining));
  const size_t rowBytes = t.rowsBytesSent;
  std::vector<uint8_t> decoded(t.rowsConvert ? rowBytes : 0);
  size_t pos = start;
  for (int64_t r = 0; r < rows; ++r) {
    const uint64_t room =
        t.rowsWrite < pixels.size() ? std::min<uint64_t>(rowBytes, pixels.size() - t.rowsWrite) : 0;
    uint8_t* target = room > 0 ? pixels.data() + t.rowsWrite : nullptr;
    if (t.rowsConvert) {
      const int64_t used = decodePlanarRow(o.from(pos), t.rowsDepth, rowBytes, decoded.data());
      if (used < 0) return t.rowsDepth == 0 ? 0 : int64_t(o.size()) + 1;
      if (target) std::memcpy(target, decoded.data(), size_t(room));
      pos += size_t(used);
    } else {
      const auto row = o.tail(pos, rowBytes);
      if (target) copyInto(target, size_t(room), row);
      pos += rowBytes;
    }
    t.rowsWrite += t.rowsStride;
    --t.rowsRemaining;
  }
  return int64_t(pos);
}

int64_t beginRows(ViewSession& s, const OrderBytes& o, bool convert) {
  TransferState& t = s.caches.transfer;
  DibSlot* slot = dibSlot(s, o.u16(1));
  if (slot && !slot->pixels().empty()) {
    t.rowsSlot = o.u16(1);
    t.rowsGeneration = slot->generation;
    t.rowsStride = slot->stride();
    const int16_t firstRow = o.i16(5);
    const uint64_t row = firstRow < 0 ? uint64_t(-int32_t(firstRow)) : uint64_t(firstRow);
    t.rowsWrite = row * t.rowsStride + o.u16(3);
    const gdi::DibHeader& h = slot->info.header;
    const bool green6 = h.compression == gdi::Compression::BitFields && h.greenMask == 0x07E0;
    t.rowsDepth = convertDepth(slot->bitsPerPixel(), green6);
  } else {
    t.rowsSlot = -1;
    t.rowsDepth = 0;
  }
  t.rowsBytesSent = o.u16(7);
  t.rowsRemaining = o.u16(9);
  t.rowsPerOrder = dibRowsPerOrder(t.rowsBytesSent, o.u16(9));
  t.rowsConvert = convert;
  return runRows(s, o, 11);
}

int64_t dibRows(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  beginRows(s, o, false);
  return 0;  // the table gives the length
}

int64_t dibRowsConvert(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  return beginRows(s, o, true);
}

int64_t dibRowsMore(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  return runRows(s, o, 1);
}

}  // namespace

void registerDibRowsOrders(HandlerTable& table) {
  table.set(CMD_DIB_ROWS, dibRows);
  table.set(CMD_DIB_ROWS_CONVERT, dibRowsConvert);
  table.set(CMD_DIB_ROWS_MORE, dibRowsMore);
}

}  // namespace zel::remoteview
