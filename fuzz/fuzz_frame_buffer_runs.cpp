// Decodes arbitrary bytes with the frame buffer's run-length forms (order
// 173 at 8, 16 and 32 bits, and the XOR patches of order 175) into a buffer
// of a size the input chooses, and checks that no form writes past it.
// Input: one byte of form (0..2: 8, 16, 32 bits; 3: XOR), a u16 room, data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "remoteview/framebuffer/pixel_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel::remoteview::framebuffer;
  if (size < 3) return 0;
  const int form = data[0] % 4;
  const size_t room = data[1] | (size_t(data[2]) << 8);
  const std::span<const uint8_t> runs(data + 3, size - 3);
  // Exactly `room` bytes, so that the sanitizers see any write past them.
  std::vector<uint8_t> out(room);
  if (form == 3) {
    if (applyXorRuns(runs, out) > room) std::abort();
  } else {
    const int bits[] = {8, 16, 32};
    if (decodeRuns(bits[form], runs, out) > room) std::abort();
  }
  return 0;
}
