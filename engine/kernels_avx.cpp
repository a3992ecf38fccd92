// The kernels built for AVX, on x86 alone: only run where machineRunsAvx() says so.
#include "kernels_body.h"

#if QUORVANE_AVX_BUILD
#if !defined(__AVX__)
#error "This source is built with AVX enabled."
#endif

namespace quorvane {

const Kernels avxKernels = kernelsOfThisBuild();

}  // namespace quorvane
#endif
