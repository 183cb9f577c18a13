// The rows of an order-182 rectangle as output windows of the dictionary
// decoder: the decoded bytes go straight into the section, one row's bytes
// at a time (or, when the rows are as long as the scan lines, everything up
// to the rectangle's end at once), and an order that ends inside a row is
// continued by the next order (flag bit 7) exactly where it stopped.
#pragma once

#include <cstdint>
#include <span>

#include "remoteview/framebuffer/frame_buffer.h"
#include "remoteview/stream/container_decoder.h"

namespace zel::remoteview::framebuffer {

// Starts a rectangle: its left pixel and top row, the end of its rows in
// bytes from the row's start, and its row count; the rows follow each other
// in memory from the top row's. False (and no rectangle open) when it does
// not lie inside the section.
bool startRows(FrameBuffer& fb, int32_t left, int32_t top, int32_t rowEnd, int32_t rows);

class RowWindows final : public WindowSource {
 public:
  explicit RowWindows(FrameBuffer& fb) : fb_(fb), walk_(fb.walk) {}

  // Where the rectangle goes on.
  std::span<uint8_t> first();
  std::span<uint8_t> next(size_t filled) override;
  // The data ended with `filled` bytes in the last window.
  void finish(size_t filled);

 private:
  bool wholeLines() const { return walk_.rowLength == fb_.stride(); }
  std::span<uint8_t> window();
  // Moves to the next row's left edge after a full window.
  void nextRow(size_t filled);

  FrameBuffer& fb_;
  RowWalk& walk_;
  size_t windowSize_ = 0;
};

}  // namespace zel::remoteview::framebuffer
