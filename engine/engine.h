// The reverb engine: all state of the reduced-rate reverb core in fixed-size
// members, and the processing entry shared by the 32-bit and the 64-bit call.
// engine.cpp opens with a map of the step, piece by piece.
#pragma once

#include <cstdint>

#include "grid.h"
#include "kernels.h"
#include "stereo.h"
#include "tuning.h"

#if defined(__FAST_MATH__)
#error "The engine's results are defined bit for bit; build without fast-math."
#endif

namespace quorvane {

// The six host parameters as one processing call reads them, in index order.
struct Parameters {
    float regen;
    float derez;
    float filter;
    float earlyRF;
    float predlay;
    float dryWet;
};

constexpr Parameters defaultParameters{0.5f, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f};

// Values derived once per processing call from the parameters and the sample rate.
struct BlockControls {
    double rateScale;
    double derez;  // this call's clock advance per frame, clamped
    double regenAmount;
    bool derezInteger;
    double filterWidth;
    double filterRoot;  // sqrt(filterWidth), part of the lowpass output scale
    bool filterActive;
    // Taps 1 to 71; element 0 unused. Filled by the start of the call, from the
    // engine's kernel of this width.
    double sincKernel[tuning::kernelTaps + 1];
    double earlyRF;
    std::int32_t predelaySteps;
    double wet;
    double dry;
};

// The block controls of one call: a pure function of what the host sent. An
// unusable parameter reads as clamped to 0-1 (a NaN as its default), an unusable
// rate as 44100 Hz. The sinc kernel is left to the start of the call.
BlockControls deriveControls(const Parameters& parameters, float sampleRate);

// An unwindowed sinc, 1 at the centre tap.
void buildSincKernel(double filterWidth, double (&kernel)[tuning::kernelTaps + 1]);

// The predelay: the step's integrated input goes in, and what was written
// predelaySteps steps ago comes out.
struct PredelayRing {
    double left[tuning::predelayRingSize];
    double right[tuning::predelayRingSize];
    std::int32_t position;
};
void runPredelay(PredelayRing& ring, std::int32_t predelaySteps, double& left, double& right);

// The lowpass ring of the early outputs. It runs downwards, so a value written
// now meets tap j exactly j steps later.
struct LowpassRing {
    double left[tuning::firRingSize + tuning::firRingTail];
    double right[tuning::firRingSize + tuning::firRingTail];
    std::int32_t position;
};
// Writes a step's early output and returns where; the position moves down after.
std::int32_t writeLowpassRing(LowpassRing& ring, double earlyL, double earlyR);
// Whether the next write goes where it is, or back to the top of the ring.
inline bool insideLowpassRing(std::int32_t position) {
    return position >= 0 && position <= tuning::firRingSize - 1;
}
// The lowpass output of a step from its sum.
Stereo filterOutput(Stereo sum, const BlockControls& c);

// The regenerative feedback around the main networks.
struct FeedbackState {
    double latestL[gridSize], latestR[gridSize];      // the last step's mix
    double previousL[gridSize], previousR[gridSize];  // the one before
    double magnitude;  // the limiter's input: the latest vector's size; 0 at each call's start
};

// What a step's main input needs besides its lowpass sum, kept while the sum waits.
struct PendingInput {
    std::int32_t firPos;                   // where the step wrote the lowpass ring
    std::int32_t step;                     // the step of the run it took, in its current count
    double feedbackSumL[gridSize];         // previous + latest feedback, per slot
    double feedbackSumR[gridSize];
    double feedbackMagnitude;              // the limiter's input from the step before
};

// The fed-back values a step injects, taken when the step runs: without
// filterActive only the latest vector; then the latest becomes the previous one.
void takeFeedbackInput(const BlockControls& c, FeedbackState& feedback, PendingInput& p);
// Loud signal and large feedback lower the gain; it never turns negative.
double regenGain(const BlockControls& c, double filteredL, double filteredR, double magnitude);
// A step's main inputs: its fed-back values scaled by the gain, plus the lowpass output.
void formMainInputs(const PendingInput& p, double gain, Stereo filtered, double (&inL)[gridSize],
                    double (&inR)[gridSize]);

// The three-deep history of the network output the frames are rebuilt from.
struct History {
    double newestL, newestR;
    double middleL, middleR;
    double oldestL, oldestR;
};

// One frame's input after the denormal guard, as the dry path mixes it.
struct Frame {
    double inputL;
    double inputR;
};

// What runs on from frame to frame: the clock's position, the integrators, the
// output history and the dither states. A call carries them in a copy of its
// own: an output sample it stores could, for all the compiler knows, be any of
// the engine's members, so held there they would go to memory and back at
// every frame.
struct FrameState {
    double derezPosition;
    double lastInputL, lastInputR;
    double derezAccumL, derezAccumR;
    // The history, each value a left/right pair, as the frames read it.
    Stereo oldest, middle, newest;
    std::uint32_t ditherL, ditherR;
};
// At a step: the history moves one deeper, the step's network output newest.
void shiftHistory(FrameState& s, const StageOutputs& out, double earlyRF);

// Per frame: conditions the input, integrates it and advances the clock by the
// frame's increment, which depends only on its place in the call.
inline Frame takeFrame(FrameState& s, double rawL, double rawR, double derezUsed);
inline bool stepDue(const FrameState& s) { return s.derezPosition > 1.0; }
// Per frame: the host-rate output rebuilt from the history, mixed with the dry input.
inline void reconstructFrame(const FrameState& s, const Frame& f, const BlockControls& c,
                             double& outL, double& outR);
// Per step: the clock starts its next step.
void resetClock(const BlockControls& c, double& derezPosition);

class EngineProbe;

class Engine {
public:
    // The dither states as a new instance draws them; the kernels this engine
    // runs, and with them the build of its frame loop.
    Engine(std::uint32_t ditherL, std::uint32_t ditherR,
           const Kernels& kernels = kernelsForThisMachine());

    void process(const float* const* inputs, float* const* outputs, std::int32_t frames,
                 const Parameters& parameters, float sampleRate);
    void process(const double* const* inputs, double* const* outputs, std::int32_t frames,
                 const Parameters& parameters, float sampleRate);

    // Back to what a new engine holds, but for the dither states, which run on: for
    // a host that restarts its audio and wants nothing of the old signal to ring
    // into the new, without drawing the dither's seeds again. The engine must sit
    // in memory that was zero-filled before it was made, as a new one does.
    void restart();

private:
    friend class EngineProbe;  // the tests' read-only view

    // What a call does once before its frames: moves the clock's ramp on, clears
    // the limiter's input, and hands the controls the kernel of their width.
    // A call of its own: inline, it and the kernel's sines would crowd the frame loop.
    __attribute__((noinline)) BlockControls startCall(BlockControls c);

    // The call's copy of what runs on from frame to frame, and its return.
    FrameState frameState() const;
    void keepFrameState(const FrameState& s);

    // The step in signal-flow order, within a run, with its lowpass sum left
    // pending; finishLowpass completes every pending step, all of which belong
    // to the run.
    inline void runStepWithLowpassPending(const BlockControls& c, GridRun& run, FrameState& s);
    void holdLowpass(const BlockControls& c, const GridRun& run);  // ring write; the sum waits
    void holdFeedback(const BlockControls& c, const GridRun& run);
    // A call of its own: completing the batch inline, at each of its four
    // places, makes the frame loop slower (bench/README.md).
    __attribute__((noinline)) void finishLowpass(const BlockControls& c, const GridRun& run);
    // At a run's nextMove; a call of its own, as it comes every ten steps or so.
    __attribute__((noinline)) void moveLines(const BlockControls& c, GridRun& run);
    void feedPending(const PendingInput& p, Stereo sum, const BlockControls& c, const GridRun& run);
    void runStages(const GridRun& run, StageOutputs& out);
    inline void makeFeedback(const StageOutputs& out);

    template <typename Sample>
    inline void processBlock(const Sample* const* inputs, Sample* const* outputs,
                             std::int32_t frames, const Parameters& parameters, float sampleRate);
    // The same frame loop, with the step inline in it, built for AVX; the engine
    // runs it with the AVX kernels.
    template <typename Sample>
    QUORVANE_TARGET_AVX void processBlockForAvx(const Sample* const* inputs,
                                                Sample* const* outputs, std::int32_t frames,
                                                const Parameters& parameters,
                                                float sampleRate);
    template <typename Sample>
    void processInThisBuild(const Sample* const* inputs, Sample* const* outputs,
                            std::int32_t frames, const Parameters& parameters, float sampleRate);

    // Resampling clock and rate-reduction state.
    double derez = 0.0;
    double derezPrev = 0.0;
    double derezPosition = 1.0;
    double lastInputL = 0.0, lastInputR = 0.0;
    double derezAccumL = 0.0, derezAccumR = 0.0;
    PredelayRing predelay = {{}, {}, 1};

    // Delay grid and networks; a cell's early and main line share its position.
    Grid grid = {};
    double earlyOutL = 0.0, earlyOutR = 0.0;  // for the next step's lowpass ring

    // Lowpass ring and regenerative feedback.
    LowpassRing lowpass = {};
    FeedbackState feedback = {};
    PendingInput pending[tuning::lowpassBatch] = {};  // steps whose lowpass sum waits
    // The kernel of the last filterWidth seen: its 70 sines cost more than tens of
    // frames, and the same width always gives the same kernel. 0: none built yet.
    double kernelWidth = 0.0;
    double kernel[tuning::kernelTaps + 1] = {};
    int pendingSteps = 0;

    // The build of the stage pass and the lowpass sum this engine runs, and
    // whether its frame loop runs the AVX build to match.
    const Kernels* kernels;
    bool avxFrameLoop;

    // Output history and dither.
    History history = {};
    std::uint32_t ditherL;
    std::uint32_t ditherR;
};

}  // namespace quorvane
