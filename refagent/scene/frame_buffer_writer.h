// The agent's side of frame-buffer mode: its copy of the pixels the console
// holds (in the section's memory order: rows padded to 32 bits, bottom-up
// unless declared top-down) and the orders that bring the console's copy to
// a new picture: run-length rectangles (173), XOR patches (175) and
// dictionary-coded rectangles (182, continued over several orders), each
// followed by the show order (177) where the form does not show itself.
// Written from the agent's side of the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "refagent/scene/container_encoder.h"
#include "refagent/scene/field_writer.h"
#include "refagent/scene/order_writer.h"

namespace zel::refagent::scene {

enum class PatchForm { RunLength, Xor, Dictionary };

class FrameBufferWriter {
 public:
  // bits: 8, 16 or 32. 8-bit frame buffers use a 3-3-2 colour table.
  FrameBufferWriter(int16_t width, int16_t height, int bits, bool topDown);

  // Order 172 (with the colour table for 8 bits).
  Bytes declare() const;
  // A 32-bit picture (blue, green, red, 0; rows top-down, width x height) in
  // the frame buffer's format and memory order.
  Bytes convert(std::span<const uint8_t> bgrx) const;
  // Orders that make `area` of the console's copy equal to `picture` (in the
  // frame buffer's format, as convert gives it), a show order included.
  // The rows of a dictionary-coded patch that the dictionary has no room
  // for any more are sent run-length coded.
  Orders patch(std::span<const uint8_t> picture, Box area, PatchForm form);
  static Bytes show(Box area);

  // What the console's frame buffer holds after the orders so far.
  const Bytes& pixels() const { return pixels_; }
  size_t stride() const { return stride_; }
  int bits() const { return bits_; }
  bool topDown() const { return topDown_; }
  size_t offsetOf(int x, int y) const;

 private:
  Orders runLength(std::span<const uint8_t> picture, Box area);
  Orders xorRuns(std::span<const uint8_t> picture, Box area);
  Orders dictionary(std::span<const uint8_t> picture, Box area);
  size_t rowBytes(Box area) const { return size_t(area.right - area.left) * size_t(bits_) / 8; }

  int16_t width_;
  int16_t height_;
  int bits_;
  bool topDown_;
  size_t stride_;
  Bytes pixels_;
  ContainerEncoder dictionary_;
};

}  // namespace zel::refagent::scene
