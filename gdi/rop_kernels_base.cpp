// The raster-operation row kernels built for the baseline instruction set.
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <utility>

#include "gdi/rop3.h"
#include "gdi/rop_kernel_sets.h"

namespace zel::gdi {
namespace {

static_assert(sizeof(wchar_t) == 4);

#include "gdi/rop_kernels.inc"

}  // namespace

const RopRow* ropKernelsBase(bool solid) {
  return solid ? kernelsOf<true>(std::make_index_sequence<256>())
               : kernelsOf<false>(std::make_index_sequence<256>());
}

}  // namespace zel::gdi
