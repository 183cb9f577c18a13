/*
 * Keeps the order-182 rectangle in the frame buffer's RowWalk and hands the dictionary decoder
 * windows of section memory. startRows checks and opens a rectangle, and first and next give the
 * spans to fill. finish records where an order's data ended, so a continued order resumes there. A
 * window is the rest of one row, or everything up to the rectangle's end when rows span the whole
 * stride.
 */
#include "remoteview/framebuffer/row_windows.h"

#include <algorithm>

namespace zel::remoteview::framebuffer {

bool startRows(FrameBuffer& fb, int32_t left, int32_t top, int32_t rowEnd, int32_t rows) {
  fb.walk = RowWalk{};
  const int64_t height = fb.height < 0 ? -int64_t(fb.height) : fb.height;
  if (left < 0 || left >= fb.width || top < 0 || top >= height || rows <= 0) return false;
  const int64_t leftByte = int64_t(left) * fb.bitsPerPixel / 8;
  // rowEnd is a byte offset from the row's start. Example: 8 bits, left 10 and rowEnd 30 give a
  // 20-byte row.
  const int64_t rowLength = int64_t(rowEnd) - leftByte;
  if (rowLength <= 0 || rowEnd > int64_t(fb.stride())) return false;
  const size_t start = fb.offsetOf(left, top);
  // Example: start 0, stride 640, 3 rows of 20 bytes give end 1300.
  const uint64_t end = start + uint64_t(rows - 1) * fb.stride() + uint64_t(rowLength);
  if (end > fb.size()) return false;
  fb.walk = RowWalk{true, start, size_t(rowLength), size_t(rowLength), size_t(end)};
  return true;
}

std::span<uint8_t> RowWindows::window() {
  if (!walk_.open || walk_.position >= walk_.end) {
    windowSize_ = 0;
    return {};
  }
  const size_t toEnd = walk_.end - walk_.position;
  // windowSize_ is kept so that finish can tell whether the last window was filled.
  windowSize_ = wholeLines() ? toEnd : std::min(walk_.leftInRow, toEnd);
  return std::span<uint8_t>(fb_.section->bits() + walk_.position, windowSize_);
}

std::span<uint8_t> RowWindows::first() {
  return window();
}

void RowWindows::nextRow(size_t filled) {
  if (wholeLines()) {
    walk_.position += filled;
    walk_.leftInRow = fb_.stride();
    return;
  }
  // The row's end, then the next row's left edge.
  walk_.position = walk_.position + filled - walk_.rowLength + fb_.stride();
  walk_.leftInRow = walk_.rowLength;
}

std::span<uint8_t> RowWindows::next(size_t filled) {
  nextRow(filled);
  return window();
}

void RowWindows::finish(size_t filled) {
  if (!walk_.open) return;
  // A partly filled window keeps the walk inside its row, ready for the next continued order.
  if (filled == windowSize_ && filled > 0) {
    nextRow(filled);
  } else {
    walk_.position += filled;
    walk_.leftInRow -= std::min(filled, walk_.leftInRow);
  }
}

}  // namespace zel::remoteview::framebuffer
