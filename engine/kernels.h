// The two pieces of a step that carry most of its arithmetic, built once for the
// baseline instruction set and once for AVX. The engine takes the AVX build when
// the processor and the system support it, and runs its frame loop's AVX build
// with it; both give the same results bit for bit.
#pragma once

#include <cstdint>

#include "tuning.h"

// Only x86 has the second, AVX build; elsewhere the baseline build is the only
// one, and the attribute that marks code for AVX says nothing.
#if defined(__x86_64__) || defined(__i386__)
#define QUORVANE_AVX_BUILD 1
#define QUORVANE_TARGET_AVX __attribute__((target("avx")))
#else
#define QUORVANE_AVX_BUILD 0
#define QUORVANE_TARGET_AVX
#endif

namespace quorvane {

struct GridRun;
struct StageOutputs;

// The lowpass sums of the steps that wrote the rings at lastPos up to
// lastPos + lowpassBatch - 1, indexed by position - lastPos.
struct LowpassSums {
    double left[tuning::lowpassBatch];
    double right[tuning::lowpassBatch];
};

struct Kernels {
    // Whether this is the AVX build: the engine then runs its frame loop's AVX build too.
    bool avxBuild;
    // The five-stage pass of the four networks at the run's current step.
    void (*runStages)(const GridRun& run, StageOutputs& out);
    // Taps 1 to 71 in order for each step; the rings hold their first values
    // again after their end, so no tap wraps.
    void (*sumLowpass)(const double (&kernel)[tuning::kernelTaps + 1], const double* ringL,
                       const double* ringR, std::int32_t lastPos, LowpassSums& sums);
};

extern const Kernels baselineKernels;
#if QUORVANE_AVX_BUILD
extern const Kernels avxKernels;
#endif

bool machineRunsAvx();
const Kernels& kernelsForThisMachine();

}  // namespace quorvane
