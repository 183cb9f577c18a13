// The run-length forms an agent patches a frame buffer with: the rectangle
// form of order 173 (runs of 8-, 16- or 32-bit values) and the XOR form of
// order 175 (runs of bytes XORed into the pixels). Both work on bytes from
// the agent, so every run is clipped to the bytes present and to the room
// of its destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zel::remoteview::framebuffer {

// Decodes run-length data of `bitsPerPixel` (8, 16 or 32) into `out`:
// a control value c of the pixel's size; with its top bit set the next value
// is repeated (c without the top bit) times, else c literal values follow.
// Returns the bytes written (at most out.size(); 0 for other depths).
size_t decodeRuns(int bitsPerPixel, std::span<const uint8_t> data, std::span<uint8_t> out);

// XORs run-length data into `target` from its start: a control byte c; with
// bit 7 set the next byte is XORed into the following (c & 0x7F) bytes,
// else each of the next c bytes into one of the following c bytes. Returns
// the bytes of `target` passed over.
size_t applyXorRuns(std::span<const uint8_t> data, std::span<uint8_t> target);

}  // namespace zel::remoteview::framebuffer
