// The kernels for the baseline instruction set (SSE2 on x86-64), and the choice
// between the builds.
#include "kernels_body.h"

namespace quorvane {

const Kernels baselineKernels = kernelsOfThisBuild();

bool machineRunsAvx() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // Asks the processor and whether the system saves the AVX registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

const Kernels& kernelsForThisMachine() {
#if QUORVANE_AVX_BUILD
    static const Kernels& chosen = machineRunsAvx() ? avxKernels : baselineKernels;
    return chosen;
#else
    return baselineKernels;
#endif
}

}  // namespace quorvane
