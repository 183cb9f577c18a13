#include "gdi/rop3.h"

#include "gdi/rop_kernel_sets.h"

namespace zel::gdi {
namespace {

// The kernel tables of the processor: AVX2 where it runs, else the
// baseline.
const RopRow* const* kernelSets() {
  static const RopRow* const sets[2] = {
      __builtin_cpu_supports("avx2") ? ropKernelsAvx2(false) : ropKernelsBase(false),
      __builtin_cpu_supports("avx2") ? ropKernelsAvx2(true) : ropKernelsBase(true)};
  return sets;
}

}  // namespace

uint32_t ropEvaluate(uint8_t i, uint32_t pattern, uint32_t source, uint32_t dest) {
  uint32_t out = 0;
  for (int b = 0; b < 32; ++b) {
    const unsigned idx =
        ((pattern >> b) & 1u) << 2 | ((source >> b) & 1u) << 1 | ((dest >> b) & 1u);
    out |= uint32_t((i >> idx) & 1u) << b;
  }
  return out;
}

RopRow ropKernel(uint8_t i, bool solidPattern) {
  return kernelSets()[solidPattern ? 1 : 0][i];
}

uint8_t rop2Index(int mixMode) {
  // Mix mode m (1..16) is the binary function whose truth table is m - 1,
  // bit (pen << 1 | dest) giving the result; as a ternary index the source
  // is ignored.
  if (mixMode < 1 || mixMode > 16) mixMode = 13;
  const unsigned t = unsigned(mixMode - 1);
  unsigned idx = 0;
  for (unsigned k = 0; k < 8; ++k) {
    const unsigned pen = (k >> 2) & 1u, dest = k & 1u;
    idx |= ((t >> (pen << 1 | dest)) & 1u) << k;
  }
  return uint8_t(idx);
}

uint32_t rop2Apply(int mixMode, uint32_t pen, uint32_t dest) {
  return ropEvaluate(rop2Index(mixMode), pen, 0, dest);
}

}  // namespace zel::gdi
