// The processing entry shared by both sample types, and the engine step in its
// fixed order.
#include <algorithm>

#include "engine.h"

namespace quorvane {
namespace {

constexpr std::int32_t clockStretch = 64;

void writeFrame(double outL, double outR, Engine& e, float* const* outputs, std::int32_t k) {
    ditherToFloats(stereo(outL, outR), e.ditherL, e.ditherR, outputs[0][k], outputs[1][k]);
}

// The 64-bit path writes the values as they are; the dither states still move,
// so switching paths continues one noise sequence.
void writeFrame(double outL, double outR, Engine& e, double* const* outputs, std::int32_t k) {
    e.ditherL = xorshiftStep(e.ditherL);
    e.ditherR = xorshiftStep(e.ditherR);
    outputs[0][k] = outL;
    outputs[1][k] = outR;
}

// A host that runs many instances finds each one's lines out of the cache at every
// call; asking for the first slots of all of them at once overlaps those waits.
void warmLines(const GridRun& run) {
    const int slots = run.length < 16 ? run.length : 16;
    for (int cell = 0; cell < cellCount; ++cell)
        for (int slot = 0; slot < slots; slot += 2) __builtin_prefetch(run.baseL[cell] + slot);
}

}  // namespace

Engine::Engine() { resetNetworks(*this); }

void Engine::runStep(const BlockControls& c) {
    GridRun run = startRun();
    runStepWithLowpassPending(c, run);
    finishLowpass(c, run);
    endRun(run);
}

// The pieces after the stage pass take its outputs as pairs rather than read
// back the scalars it has just stored.
//
// A step's lowpass sum is 71 additions in a fixed order, each waiting for the one
// before; only the step's main input needs it, and that is read back 857 steps
// later at the soonest. So the step leaves its sum pending, and the frame loop
// works out up to eight pending sums side by side.
//
// Inline in the frame loop, with the feedback mix: a call would keep the frame's
// and the step's values in memory around it.
inline __attribute__((always_inline)) void Engine::runStepWithLowpassPending(const BlockControls& c,
                                                                           GridRun& run) {
    resetClock(c);
    runPredelay(c);
    feedEarlyNetworks(run, derezAccumL, derezAccumR);
    holdLowpass(c, run);
    holdFeedback(c, run);
    StageOutputs out;
    runStages(run, out);
    makeFeedback(out);
    shiftHistory(c, out);
    clearAccumulators();
    run.step = run.step + 1;
}

template <typename Sample>
inline __attribute__((always_inline)) void Engine::processBlock(const Sample* const* inputs,
                                                                Sample* const* outputs,
                                                                std::int32_t frames,
                                                                const Parameters& parameters,
                                                                float sampleRate) {
    const BlockControls c = deriveControls(parameters, sampleRate);
    if (frames <= 0) return;
    GridRun run = startRun();
    warmLines(run);
    double increments[clockStretch];
    for (std::int32_t k = 0; k < frames; ++k) {
        // A frame's clock increment is a division and more; worked out a stretch of
        // frames ahead, they overlap instead of each frame waiting for its own.
        const std::int32_t stretchAt = k % clockStretch;
        if (stretchAt == 0) {
            const std::int32_t count = std::min(clockStretch, frames - k);
            for (std::int32_t i = 0; i < count; ++i)
                increments[i] = clockIncrement(frames, frames - 1 - (k + i));
        }
        // Both inputs are read before either output is written, so in-place works.
        const Frame f = takeFrame(inputs[0][k], inputs[1][k], increments[stretchAt]);
        if (stepDue()) {
            runStepWithLowpassPending(c, run);
            if (pendingSteps == lowpassBatch) finishLowpass(c, run);
            if (run.step == run.length) {
                // Pending steps find their slots through this run, and the next one may
                // copy a ring's slot 0, which a pending step may still write.
                finishLowpass(c, run);
                endRun(run);
                run = startRun();
            }
        }
        double outL;
        double outR;
        reconstructFrame(f, c, outL, outR);
        writeFrame(outL, outR, *this, outputs, k);
    }
    finishLowpass(c, run);
    endRun(run);
}

// Three-operand instructions spare the register copies that SSE2's two-operand
// forms need; the operations and their order stay the same, and so do the bits.
template <typename Sample>
void Engine::processBlockForAvx(const Sample* const* inputs, Sample* const* outputs,
                                std::int32_t frames, const Parameters& parameters,
                                float sampleRate) {
    processBlock(inputs, outputs, frames, parameters, sampleRate);
}

template <typename Sample>
void Engine::processInThisBuild(const Sample* const* inputs, Sample* const* outputs,
                                std::int32_t frames, const Parameters& parameters,
                                float sampleRate) {
#if QUORVANE_AVX_BUILD
    if (kernels == &avxKernels) {
        processBlockForAvx(inputs, outputs, frames, parameters, sampleRate);
    } else {
        processBlock(inputs, outputs, frames, parameters, sampleRate);
    }
#else
    processBlock(inputs, outputs, frames, parameters, sampleRate);
#endif
}

void Engine::process(const float* const* inputs, float* const* outputs, std::int32_t frames,
                     const Parameters& parameters, float sampleRate) {
    processInThisBuild(inputs, outputs, frames, parameters, sampleRate);
}

void Engine::process(const double* const* inputs, double* const* outputs, std::int32_t frames,
                     const Parameters& parameters, float sampleRate) {
    processInThisBuild(inputs, outputs, frames, parameters, sampleRate);
}

}  // namespace quorvane
