// The processing entry shared by both sample types, and the engine step in its
// fixed order.
//
// Map of a processing call (the plain reading of the whole algorithm, in one
// file and without the speed work, is the reference transcription in
// tests/reference/reference_reverb.cpp):
//
//   once per call   deriveControls            controls.cpp   the block controls, pure
//                   Engine::startCall         controls.cpp   clock ramp, limiter, kernel
//   per call        startRun / endRun         grid.cpp       steps in which every line moves
//                                                            straight; positions after them
//   per line wrap   Engine::moveLines         engine.cpp     a line's copy of slot 0, its base
//                   (moveLines)               grid.cpp       back to its ring's start
//   per frame       takeFrame                 frame.h        guard, integrate, clock
//                   (step, when due; below)
//                   reconstructFrame          frame.h        rebuild from the history, mix
//                   writeFrame / dither       engine.cpp, frame.h
//   per step        resetClock                input.cpp
//   (runStep-       runPredelay               input.cpp      the integrated input, delayed
//    WithLowpass-   feedEarlyNetworks         grid.cpp       stage 1 of the early networks
//    Pending)       Engine::holdLowpass       feedback.cpp   early output into the lowpass ring
//                   Engine::holdFeedback      feedback.cpp   the fed-back vectors the step injects
//                   Engine::runStages         grid.cpp       the five stages, a kernel
//                   Engine::makeFeedback      feedback_mix.h the next feedback vectors (mixFeedback)
//                   shiftHistory              output.cpp     the output history
//
// The main networks' input is deferred: a step's lowpass sum is only needed 857
// steps later at the soonest, so holdLowpass and holdFeedback keep what the
// step's main input needs in `pending`, and Engine::finishLowpass
// (feedback.cpp) works out up to eight sums side by side, then feedPending
// forms each main input (regenGain, formMainInputs) and writes it where its
// step's stage-1 cells stood (feedMainNetworks, grid.cpp). The pending sums are
// finished in four places:
//   - when eight steps wait (the frame loop, after a step);
//   - when a line of stage 1 wraps, before its base, through which a pending
//     step finds its slot, moves back;
//   - at the end of the call;
//   - in holdLowpass, before the lowpass ring's position goes back to the top.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine.h"
#include "feedback_mix.h"  // the step's feedback mix, inline
#include "frame.h"         // the per-frame pieces, inline

namespace quorvane {
namespace {

// Frames whose clock increments are worked out together.
constexpr std::int32_t clockStretch = 64;

void writeFrame(double outL, double outR, std::uint32_t& ditherL, std::uint32_t& ditherR,
                float* const (&outputs)[2], std::int32_t k) {
    ditherToFloats(stereo(outL, outR), ditherL, ditherR, outputs[0][k], outputs[1][k]);
}

// The 64-bit path writes the values as they are; the dither states still move,
// so switching paths continues one noise sequence.
void writeFrame(double outL, double outR, std::uint32_t& ditherL, std::uint32_t& ditherR,
                double* const (&outputs)[2], std::int32_t k) {
    ditherL = xorshiftStep(ditherL);
    ditherR = xorshiftStep(ditherR);
    outputs[0][k] = outL;
    outputs[1][k] = outR;
}

// A host that runs many instances finds each one's lines out of the cache at every
// call; asking for the first slots of all of them at once overlaps those waits.
void warmLines(const GridRun& run) {
    for (int cell = 0; cell < cellCount; ++cell)
        for (int slot = 0; slot < 16; slot += 2) __builtin_prefetch(run.baseL[cell] + slot);
}

}  // namespace

Engine::Engine(std::uint32_t ditherL, std::uint32_t ditherR, const Kernels& kernels)
    : kernels(&kernels), avxFrameLoop(kernels.avxBuild), ditherL(ditherL), ditherR(ditherR) {
    resetGrid(grid);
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
                                                                           GridRun& run,
                                                                           FrameState& s) {
    resetClock(c, s.derezPosition);
    runPredelay(predelay, c.predelaySteps, s.derezAccumL, s.derezAccumR);
    feedEarlyNetworks(run, s.derezAccumL, s.derezAccumR);
    holdLowpass(c, run);
    holdFeedback(c, run);
    StageOutputs out;
    runStages(run, out);
    makeFeedback(out);
    shiftHistory(s, out, c.earlyRF);
    s.derezAccumL = 0.0;
    s.derezAccumR = 0.0;
    run.step = run.step + 1;
}

template <typename Sample>
inline __attribute__((always_inline)) void Engine::processBlock(const Sample* const* inputs,
                                                                Sample* const* outputs,
                                                                std::int32_t frames,
                                                                const Parameters& parameters,
                                                                float sampleRate) {
    // A const object: the frame loop's stores cannot change it, so its values
    // stay in registers.
    const BlockControls c = startCall(deriveControls(parameters, sampleRate));
    if (frames <= 0) return;
    GridRun run = startRun(grid);
    warmLines(run);
    FrameState s = frameState();
    // The host's channel pointers hold still for the call.
    const Sample* const inL = inputs[0];
    const Sample* const inR = inputs[1];
    Sample* const outs[2] = {outputs[0], outputs[1]};
    double increments[clockStretch];
    for (std::int32_t k = 0; k < frames; ++k) {
        // A frame's clock increment is a division and more; worked out a stretch of
        // frames ahead, they overlap instead of each frame waiting for its own.
        const std::int32_t stretchAt = k % clockStretch;
        if (stretchAt == 0) {
            const std::int32_t count = std::min(clockStretch, frames - k);
            for (std::int32_t i = 0; i < count; ++i)
                increments[i] = clockIncrement(derezPrev, derez, frames, frames - 1 - (k + i));
        }
        // Both inputs are read before either output is written, so in-place works.
        const Frame f = takeFrame(s, inL[k], inR[k], increments[stretchAt]);
        if (stepDue(s)) {
            runStepWithLowpassPending(c, run, s);
            if (pendingSteps == tuning::lowpassBatch) finishLowpass(c, run);
            if (run.step == run.nextMove) moveLines(c, run);
        }
        double outL;
        double outR;
        reconstructFrame(s, f, c, outL, outR);
        writeFrame(outL, outR, s.ditherL, s.ditherR, outs, k);
    }
    keepFrameState(s);
    finishLowpass(c, run);
    endRun(grid, run);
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
    if (avxFrameLoop) {
        processBlockForAvx(inputs, outputs, frames, parameters, sampleRate);
    } else {
        processBlock(inputs, outputs, frames, parameters, sampleRate);
    }
#else
    processBlock(inputs, outputs, frames, parameters, sampleRate);
#endif
}

FrameState Engine::frameState() const {
    const History& h = history;
    return FrameState{derezPosition,
                      lastInputL,
                      lastInputR,
                      derezAccumL,
                      derezAccumR,
                      stereo(h.oldestL, h.oldestR),
                      stereo(h.middleL, h.middleR),
                      stereo(h.newestL, h.newestR),
                      ditherL,
                      ditherR};
}

void Engine::keepFrameState(const FrameState& s) {
    derezPosition = s.derezPosition;
    lastInputL = s.lastInputL;
    lastInputR = s.lastInputR;
    derezAccumL = s.derezAccumL;
    derezAccumR = s.derezAccumR;
    history = History{left(s.newest), right(s.newest), left(s.middle),
                      right(s.middle), left(s.oldest), right(s.oldest)};
    ditherL = s.ditherL;
    ditherR = s.ditherR;
}

// Pending steps find their slots through the run's bases: they follow the new
// count, and a line of stage 1 that moves back has them completed first.
void Engine::moveLines(const BlockControls& c, GridRun& run) {
    if (pendingSteps > 0 && movesStageOne(run)) finishLowpass(c, run);
    for (int b = 0; b < pendingSteps; ++b) pending[b].step = pending[b].step - run.step;
    quorvane::moveLines(run);
}

void Engine::restart() {
    const std::uint32_t runningL = ditherL, runningR = ditherR;
    const Kernels& chosen = *kernels;
    this->~Engine();
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    new (this) Engine(runningL, runningR, chosen);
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
