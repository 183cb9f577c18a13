// The tables of row kernels, one per instruction set; ropKernel (rop3.h)
// picks the widest the processor runs.
#pragma once

#include "gdi/rop3.h"

namespace zel::gdi {

const RopRow* ropKernelsBase(bool solid);
const RopRow* ropKernelsAvx2(bool solid);

}  // namespace zel::gdi
