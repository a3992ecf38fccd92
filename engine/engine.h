// The reverb engine: all state of the reduced-rate reverb core in fixed-size
// members, and the processing entry shared by the 32-bit and the 64-bit call.
#pragma once

#include <cstdint>

#include "kernels.h"
#include "stereo.h"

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

// The delay grid: the ring size of the line at each of its 25 cells, row by row.
constexpr int gridSize = 5;
constexpr int cellCount = gridSize * gridSize;
constexpr int spareSlots = 4;  // slack after each ring; never read
constexpr int ringSize[cellCount] = {
    858, 1434, 1598, 1790, 1988,  //
    374, 884,  1472, 1602, 1974,  //
    192, 398,  942,  1484, 1664,  //
    150, 228,  594,  1062, 1550,  //
    138, 168,  314,  642,  1154,  //
};

// Left networks walk the grid by rows; right ones by columns, last column first.
// Stages and slots count from 0 here.
constexpr int leftCell(int stage, int slot) { return gridSize * stage + slot; }
constexpr int rightCell(int stage, int slot) { return gridSize * slot + (gridSize - 1 - stage); }

constexpr int storageFor(const int (&sizes)[cellCount]) {
    int total = 0;
    for (int n : sizes) total += n + spareSlots;
    return total;
}

// Where each cell's line begins in a network's storage: a table made at compile
// time, so finding a line costs one lookup.
struct CellTable {
    int value[cellCount];
};

constexpr CellTable lineStartTable() {
    CellTable table{};
    int start = 0;
    for (int cell = 0; cell < cellCount; ++cell) {
        table.value[cell] = start;
        start += ringSize[cell] + spareSlots;
    }
    return table;
}

constexpr CellTable lineStarts = lineStartTable();
constexpr int lineStart(int cell) { return lineStarts.value[cell]; }

// y_k = 3·x_k − 2·(the other four, added in index order); for doubles and for
// left/right pairs alike.
template <typename Value>
inline __attribute__((always_inline)) void mixFiveOf(const Value (&x)[gridSize], Value (&y)[gridSize]) {
    y[0] = 3.0 * x[0] - 2.0 * (((x[1] + x[2]) + x[3]) + x[4]);
    y[1] = 3.0 * x[1] - 2.0 * (((x[0] + x[2]) + x[3]) + x[4]);
    y[2] = 3.0 * x[2] - 2.0 * (((x[0] + x[1]) + x[3]) + x[4]);
    y[3] = 3.0 * x[3] - 2.0 * (((x[0] + x[1]) + x[2]) + x[4]);
    y[4] = 3.0 * x[4] - 2.0 * (((x[0] + x[1]) + x[2]) + x[3]);
}

// One slot of a cell's four lines: the left networks' early and main line, then
// the right networks'. The early and the main line of a side share a position,
// so each side's pair is one 16-byte access, and with both sides at the same
// position a cell's whole step is one 32-byte block.
struct alignas(32) GridSlot {
    double earlyL;
    double mainL;
    double earlyR;
    double mainR;
};

// The four networks on the grid: 25 cells back to back, each slot by slot.
struct Networks {
    GridSlot slots[storageFor(ringSize)];
};

// Steps in which every line moves in a straight line: at step j of a run a side of
// a cell writes its base + j and reads base + j + 1, so a step moves all fifty
// lines with one count. The slot after a ring's end holds a copy of slot 0, made
// as a run that wraps the ring starts, so a wrap is still a straight read; a run
// ends where a line would write past its ring.
struct GridRun {
    GridSlot* baseL[cellCount];
    GridSlot* baseR[cellCount];
    std::int32_t step;
    std::int32_t length;
};

constexpr int predelayRingSize = 15005;
constexpr int maxPredelaySteps = 15000;
constexpr int firRingSize = 32768;
// After its end the lowpass ring holds its first values again, as many as a
// batch of sums reads beyond the end.
constexpr int firRingTail = lowpassBatch - 1 + kernelTaps;
constexpr int kernelCentre = 36;

// What a step's main input needs besides its lowpass sum, kept while the sum waits.
struct PendingInput {
    std::int32_t firPos;                   // where the step wrote the lowpass ring
    std::int32_t step;                     // the step of the run it took
    double feedbackSumL[gridSize];         // previous + latest feedback, per slot
    double feedbackSumR[gridSize];
    double feedbackMagnitude;              // the limiter's input from the step before
};

// Values derived once per processing call from the parameters and the sample rate.
struct BlockControls {
    double rateScale;
    double regenAmount;
    bool derezInteger;
    double filterWidth;
    double filterRoot;  // sqrt(filterWidth), part of the lowpass output scale
    bool filterActive;
    double sincKernel[kernelTaps + 1];  // taps 1 to 71; element 0 unused
    double earlyRF;
    std::int32_t predelaySteps;
    double wet;
    double dry;
};

// What leaves the last stage in a step, as left/right pairs, for the pieces of
// the same step that use it (the same values as earlyOutL/R and mainTapL/R).
struct StageOutputs {
    Stereo earlyOut;
    Stereo mainTap[gridSize];
};

// One frame's input after the denormal guard, as the dry path mixes it.
struct Frame {
    double inputL;
    double inputR;
};

class Engine {
public:
    Engine();

    void process(const float* const* inputs, float* const* outputs, std::int32_t frames,
                 const Parameters& parameters, float sampleRate);
    void process(const double* const* inputs, double* const* outputs, std::int32_t frames,
                 const Parameters& parameters, float sampleRate);

    // Block controls: values held for one call.
    BlockControls deriveControls(const Parameters& parameters, float sampleRate);

    // The five-way mix between network stages, and of the feedback.
    static void mixFive(const double (&x)[gridSize], double (&y)[gridSize]);

    // Per frame: conditions the input, integrates it and advances the clock by
    // the frame's increment, which depends only on its place in the call.
    Frame takeFrame(double rawL, double rawR, std::int32_t frames, std::int32_t remaining);
    double clockIncrement(std::int32_t frames, std::int32_t remaining) const;
    Frame takeFrame(double rawL, double rawR, double derezUsed);
    bool stepDue() const { return derezPosition > 1.0; }
    // Per frame: the host-rate output rebuilt from the history, mixed with the dry input.
    void reconstructFrame(const Frame& f, const BlockControls& c, double& outL, double& outR) const;

    // One engine step, complete when it returns. Public, like the pieces, so that
    // they can be driven alone; alone, a piece finds the lines at the positions.
    void runStep(const BlockControls& c);
    // A run from the current positions (no lowpass sum may be pending), and the
    // positions after it.
    GridRun startRun();
    void endRun(const GridRun& run);
    void resetClock(const BlockControls& c);
    void runPredelay(const BlockControls& c);
    void feedEarlyNetworks(double predelayedL, double predelayedR);
    void feedEarlyNetworks(const GridRun& run, double predelayedL, double predelayedR);
    void runLowpass(const BlockControls& c);  // ring write and sum, at once
    void injectFeedback(const BlockControls& c);
    void holdLowpass(const BlockControls& c, const GridRun& run);  // ring write; the sum waits
    void holdFeedback(const BlockControls& c, const GridRun& run);
    void finishLowpass(const BlockControls& c, const GridRun& run);
    void feedMainNetworks(const double (&inL)[gridSize], const double (&inR)[gridSize]);
    void runStages();
    void makeFeedback();
    void shiftHistory(const BlockControls& c);
    void runStages(const GridRun& run, StageOutputs& out);
    inline void makeFeedback(const StageOutputs& out);
    void shiftHistory(const BlockControls& c, const StageOutputs& out);
    void clearAccumulators();

    // Resampling clock and rate-reduction state.
    double derez = 0.0;
    double derezPrev = 0.0;
    double derezPosition = 1.0;
    double lastInputL = 0.0, lastInputR = 0.0;
    double derezAccumL = 0.0, derezAccumR = 0.0;
    double predelayL[predelayRingSize] = {};
    double predelayR[predelayRingSize] = {};
    std::int32_t predelayPos = 1;

    // Delay grid and networks; a cell's early and main line share its position.
    // The positions hold between calls; within one, a run moves the lines.
    Networks grid = {};  // earlyL, mainL, earlyR, mainR, slot by slot
    std::int32_t gridPosL[cellCount] = {};
    std::int32_t gridPosR[cellCount] = {};
    double earlyOutL = 0.0, earlyOutR = 0.0;
    // The main taps and (below) the main inputs as the pieces driven alone hand
    // them on; within the frame loop they pass in registers.
    double mainTapL[gridSize] = {}, mainTapR[gridSize] = {};

    // Lowpass ring and regenerative feedback.
    double firL[firRingSize + firRingTail] = {};
    double firR[firRingSize + firRingTail] = {};
    std::int32_t firPos = 0;
    double feedbackL[gridSize] = {}, feedbackR[gridSize] = {};
    double prevFeedbackL[gridSize] = {}, prevFeedbackR[gridSize] = {};
    double feedbackMagnitude = 0.0;  // lives for one call; 0 at the start of each
    double filteredL = 0.0, filteredR = 0.0;
    double mainInL[gridSize] = {}, mainInR[gridSize] = {};
    PendingInput pending[lowpassBatch] = {};  // steps whose lowpass sum waits
    // The kernel of the last filterWidth seen: its 70 sines cost more than tens of
    // frames, and the same width always gives the same kernel. 0: none built yet.
    double kernelWidth = 0.0;
    double kernel[kernelTaps + 1] = {};
    int pendingSteps = 0;

    // The build of the stage pass and the lowpass sum this engine runs.
    const Kernels* kernels = &kernelsForThisMachine();

    // Output history and dither.
    double histNewestL = 0.0, histNewestR = 0.0;
    double histMiddleL = 0.0, histMiddleR = 0.0;
    double histOldestL = 0.0, histOldestR = 0.0;
    std::uint32_t ditherL = 0;
    std::uint32_t ditherR = 0;

private:
    // The step as the frame loop runs it, in signal-flow order, within a run, with
    // its lowpass sum left pending; finishLowpass completes every pending step,
    // all of which belong to the run.
    inline void runStepWithLowpassPending(const BlockControls& c, GridRun& run);
    void takeFeedbackInput(const BlockControls& c, const GridRun& run, PendingInput& p);
    void feedPending(const PendingInput& p, Stereo sum, const BlockControls& c, const GridRun& run);
    void feedMainNetworksAt(const double (&inL)[gridSize], const double (&inR)[gridSize],
                            const GridRun& run, std::int32_t step);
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
};

void resetNetworks(Engine& engine);
void buildSincKernel(double filterWidth, double (&kernel)[kernelTaps + 1]);
std::uint32_t xorshiftStep(std::uint32_t x);
float ditherToFloat(double value, std::uint32_t& dither);

}  // namespace quorvane

#include "feedback_mix.h"  // the step's feedback mix, inline
#include "frame.h"         // the per-frame pieces, inline
