// The source of the kernels, included by each of their builds: the stage pass of
// the four networks and the batched lowpass sum.
#pragma once

#include <cstddef>
#include <cstdint>

#include "grid.h"
#include "kernels.h"
#include "lanes.h"
#include "tuning.h"

namespace quorvane {
namespace {

using tuning::kernelTaps;
using tuning::lowpassBatch;

// A side's early and main value of a slot as one pair: early in the first
// lane, main in the second. Accessed as pairs of doubles (16-byte aligned in the
// slot), not as bytes, so the compiler knows they leave the run's bases alone.
const Stereo& pairL(const GridSlot& s) { return *reinterpret_cast<const Stereo*>(&s.earlyL); }
const Stereo& pairR(const GridSlot& s) { return *reinterpret_cast<const Stereo*>(&s.earlyR); }
void storeL(GridSlot& s, Stereo v) { *reinterpret_cast<Stereo*>(&s.earlyL) = v; }
void storeR(GridSlot& s, Stereo v) { *reinterpret_cast<Stereo*>(&s.earlyR) = v; }
static_assert(offsetof(GridSlot, mainL) == offsetof(GridSlot, earlyL) + sizeof(double) &&
                  offsetof(GridSlot, mainR) == offsetof(GridSlot, earlyR) + sizeof(double),
              "a side's early and main value make one pair");

// A side's slots of a cell at step j of a run.
GridSlot& writtenL(const GridRun& run, int cell, std::int32_t j) { return run.baseL[cell][j]; }
GridSlot& writtenR(const GridRun& run, int cell, std::int32_t j) { return run.baseR[cell][j]; }
const GridSlot& readL(const GridRun& run, int cell, std::int32_t j) {
    return run.baseL[cell][j + 1];
}
const GridSlot& readR(const GridRun& run, int cell, std::int32_t j) {
    return run.baseR[cell][j + 1];
}

// What one stage reads per slot, in four lanes: the left cell's early and main
// value, then the right cell's.
using StageReads = Quad[gridSize];

template <int stage, int slot>
void readSlot(const GridRun& run, std::int32_t j, StageReads& reads) {
    constexpr int cellL = leftCell(stage, slot);
    constexpr int cellR = rightCell(stage, slot);
    reads[slot] = quad(pairL(readL(run, cellL, j)), pairR(readR(run, cellR, j)));
}

template <int stage, int slot>
void writeSlot(const GridRun& run, std::int32_t j, Quad mixed) {
    constexpr int cellL = leftCell(stage, slot);
    constexpr int cellR = rightCell(stage, slot);
    storeL(writtenL(run, cellL, j), lowHalf(mixed));
    storeR(writtenR(run, cellR, j), highHalf(mixed));
}

// One stage of all four networks: read its ten cells, then mix the reads into
// the next stage (the last stage's reads are the step's outputs). The four
// networks go through the mix side by side, one lane each.
template <int stage>
void runStage(const GridRun& run, std::int32_t j, StageReads& reads) {
    readSlot<stage, 0>(run, j, reads);
    readSlot<stage, 1>(run, j, reads);
    readSlot<stage, 2>(run, j, reads);
    readSlot<stage, 3>(run, j, reads);
    readSlot<stage, 4>(run, j, reads);
    if constexpr (stage < gridSize - 1) {
        Quad mixed[gridSize];
        mixFiveOf(reads, mixed);
        writeSlot<stage + 1, 0>(run, j, mixed[0]);
        writeSlot<stage + 1, 1>(run, j, mixed[1]);
        writeSlot<stage + 1, 2>(run, j, mixed[2]);
        writeSlot<stage + 1, 3>(run, j, mixed[3]);
        writeSlot<stage + 1, 4>(run, j, mixed[4]);
    }
}

Quad sumOfFive(const StageReads& x) { return (((x[0] + x[1]) + x[2]) + x[3]) + x[4]; }

// The early lanes of the two sides, and the main lanes.
Stereo earlyLanes(Quad q) { return Stereo{lowHalf(q)[0], highHalf(q)[0]}; }
Stereo mainLanes(Quad q) { return Stereo{lowHalf(q)[1], highHalf(q)[1]}; }

void runStagesKernel(const GridRun& run, StageOutputs& out) {
    // The step is read once: the pair stores below may alias anything.
    const std::int32_t j = run.step;
    StageReads reads;
    runStage<0>(run, j, reads);
    runStage<1>(run, j, reads);
    runStage<2>(run, j, reads);
    runStage<3>(run, j, reads);
    runStage<4>(run, j, reads);
    // Early lanes summed and scaled per side; main lanes unscaled, per slot.
    out.earlyOut = tuning::networkOutputScale * earlyLanes(sumOfFive(reads));
    for (int slot = 0; slot < gridSize; ++slot) out.mainTap[slot] = mainLanes(reads[slot]);
}

// Each step's sum keeps its own order (it is part of the sound): zero, then tap 1
// to 71, oldest last. The sums only run side by side, four neighbouring steps in
// the lanes of one value, so the additions of one do not wait for those of another.
void sumLowpassKernel(const double (&kernel)[kernelTaps + 1], const double* ringL,
                      const double* ringR, std::int32_t lastPos, LowpassSums& sums) {
    static_assert(lowpassBatch == 8, "two values of four lanes per side");
    const double* nearL = ringL + lastPos;
    const double* nearR = ringR + lastPos;
    Quad sumL[2] = {quadOf(0.0), quadOf(0.0)};
    Quad sumR[2] = {quadOf(0.0), quadOf(0.0)};
    for (int k = 1; k <= kernelTaps; ++k) {
        const Quad weight = quadOf(kernel[k]);
        sumL[0] += weight * quadAt(nearL + k);
        sumL[1] += weight * quadAt(nearL + 4 + k);
        sumR[0] += weight * quadAt(nearR + k);
        sumR[1] += weight * quadAt(nearR + 4 + k);
    }
    for (int half = 0; half < 2; ++half) {
        storePair(&sums.left[4 * half], lowHalf(sumL[half]));
        storePair(&sums.left[4 * half + 2], highHalf(sumL[half]));
        storePair(&sums.right[4 * half], lowHalf(sumR[half]));
        storePair(&sums.right[4 * half + 2], highHalf(sumR[half]));
    }
}

#if defined(__AVX__)
constexpr bool avxBuild = true;
#else
constexpr bool avxBuild = false;
#endif

constexpr Kernels kernelsOfThisBuild() { return Kernels{avxBuild, &runStagesKernel, &sumLowpassKernel}; }

}  // namespace
}  // namespace quorvane
