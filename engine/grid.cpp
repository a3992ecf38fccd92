// The delay grid's four networks: stage-1 feeds, the five-stage pass with its
// mixes, and the early outputs and main taps that leave the last stage.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "engine.h"
#include "stereo.h"

namespace quorvane {
namespace {

constexpr double outputScale = 0.0008;

GridSlot& slotOf(Engine& e, int cell, std::int32_t position) {
    return e.grid.slots[lineStart(cell) + position];
}

// A side's early and main value of a slot as one pair: early in the first
// lane, main in the second.
Stereo pairL(const GridSlot& s) {
    Stereo v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&s) + offsetof(GridSlot, earlyL), sizeof v);
    return v;
}
Stereo pairR(const GridSlot& s) {
    Stereo v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&s) + offsetof(GridSlot, earlyR), sizeof v);
    return v;
}
void storeL(GridSlot& s, Stereo v) {
    std::memcpy(reinterpret_cast<unsigned char*>(&s) + offsetof(GridSlot, earlyL), &v, sizeof v);
}
void storeR(GridSlot& s, Stereo v) {
    std::memcpy(reinterpret_cast<unsigned char*>(&s) + offsetof(GridSlot, earlyR), &v, sizeof v);
}

Stereo sumOfFive(const Stereo (&x)[gridSize]) {
    return (((x[0] + x[1]) + x[2]) + x[3]) + x[4];
}

// What one stage reads: per slot, the left cell's (early, main) pair and the
// right cell's.
struct StageReads {
    Stereo left[gridSize];
    Stereo right[gridSize];
};

// A side's slots of a cell at step j of a run.
GridSlot& writtenL(const GridRun& run, int cell, std::int32_t j) { return run.baseL[cell][j]; }
GridSlot& writtenR(const GridRun& run, int cell, std::int32_t j) { return run.baseR[cell][j]; }
const GridSlot& readL(const GridRun& run, int cell, std::int32_t j) {
    return run.baseL[cell][j + 1];
}
const GridSlot& readR(const GridRun& run, int cell, std::int32_t j) {
    return run.baseR[cell][j + 1];
}

template <int stage, int slot>
void readSlot(const GridRun& run, std::int32_t j, StageReads& reads) {
    reads.left[slot] = pairL(readL(run, leftCell(stage, slot), j));
    reads.right[slot] = pairR(readR(run, rightCell(stage, slot), j));
}

template <int stage, int slot>
void writeSlot(const GridRun& run, std::int32_t j, Stereo mixedL, Stereo mixedR) {
    storeL(writtenL(run, leftCell(stage, slot), j), mixedL);
    storeR(writtenR(run, rightCell(stage, slot), j), mixedR);
}

// One stage of all four networks: read its ten cells, then mix the reads into
// the next stage (the last stage's reads are the step's outputs). Early and main
// go through the mix side by side, as the two lanes of a pair.
template <int stage>
void runStage(const GridRun& run, std::int32_t j, StageReads& reads) {
    readSlot<stage, 0>(run, j, reads);
    readSlot<stage, 1>(run, j, reads);
    readSlot<stage, 2>(run, j, reads);
    readSlot<stage, 3>(run, j, reads);
    readSlot<stage, 4>(run, j, reads);
    if constexpr (stage < gridSize - 1) {
        Stereo mixedL[gridSize];
        Stereo mixedR[gridSize];
        mixFiveOf(reads.left, mixedL);
        mixFiveOf(reads.right, mixedR);
        writeSlot<stage + 1, 0>(run, j, mixedL[0], mixedR[0]);
        writeSlot<stage + 1, 1>(run, j, mixedL[1], mixedR[1]);
        writeSlot<stage + 1, 2>(run, j, mixedL[2], mixedR[2]);
        writeSlot<stage + 1, 3>(run, j, mixedL[3], mixedR[3]);
        writeSlot<stage + 1, 4>(run, j, mixedL[4], mixedR[4]);
    }
}

// How many steps a line at `position` may take in a run: up to its wrap, which
// reads the copy of slot 0; from slot 0 itself, until just before the wrap, as
// the run writes slot 0 after the copy was made.
std::int32_t stepsInRun(std::int32_t position, int cell) {
    return position == 0 ? ringSize[cell] - 1 : ringSize[cell] - position;
}

std::int32_t positionAfter(std::int32_t position, std::int32_t steps, int cell) {
    const std::int32_t next = position + steps;
    return next == ringSize[cell] ? 0 : next;
}

// The first lanes of two pairs, and the second lanes.
Stereo firstLanes(Stereo a, Stereo b) { return Stereo{a[0], b[0]}; }
Stereo secondLanes(Stereo a, Stereo b) { return Stereo{a[1], b[1]}; }

}  // namespace

void Engine::mixFive(const double (&x)[gridSize], double (&y)[gridSize]) { mixFiveOf(x, y); }

void resetNetworks(Engine& e) {
    for (int cell = 0; cell < cellCount; ++cell) {
        for (int slot = 0; slot <= ringSize[cell]; ++slot) slotOf(e, cell, slot) = GridSlot{};
        e.gridPosL[cell] = 1;
        e.gridPosR[cell] = 1;
    }
}

GridRun Engine::startRun() {
    GridRun run;
    std::int32_t length = std::numeric_limits<std::int32_t>::max();
    for (int cell = 0; cell < cellCount; ++cell) {
        const GridSlot& first = slotOf(*this, cell, 0);
        GridSlot& afterEnd = slotOf(*this, cell, ringSize[cell]);
        storeL(afterEnd, pairL(first));
        storeR(afterEnd, pairR(first));
        run.baseL[cell] = &slotOf(*this, cell, gridPosL[cell]);
        run.baseR[cell] = &slotOf(*this, cell, gridPosR[cell]);
        length = std::min(
            {length, stepsInRun(gridPosL[cell], cell), stepsInRun(gridPosR[cell], cell)});
    }
    run.step = 0;
    run.length = length;
    return run;
}

void Engine::endRun(const GridRun& run) {
    for (int cell = 0; cell < cellCount; ++cell) {
        gridPosL[cell] = positionAfter(gridPosL[cell], run.step, cell);
        gridPosR[cell] = positionAfter(gridPosR[cell], run.step, cell);
    }
}

void Engine::feedEarlyNetworks(double predelayedL, double predelayedR) {
    feedEarlyNetworks(startRun(), predelayedL, predelayedR);
}

void Engine::feedEarlyNetworks(const GridRun& run, double predelayedL, double predelayedR) {
    for (int slot = 0; slot < gridSize; ++slot) {
        writtenL(run, leftCell(0, slot), run.step).earlyL = predelayedL;
        writtenR(run, rightCell(0, slot), run.step).earlyR = predelayedR;
    }
}

void Engine::feedMainNetworks(const double (&inL)[gridSize], const double (&inR)[gridSize]) {
    const GridRun run = startRun();
    GridSlot* slotL[gridSize];
    GridSlot* slotR[gridSize];
    for (int slot = 0; slot < gridSize; ++slot) {
        slotL[slot] = &writtenL(run, leftCell(0, slot), run.step);
        slotR[slot] = &writtenR(run, rightCell(0, slot), run.step);
    }
    feedMainNetworksAt(inL, inR, slotL, slotR);
}

// Stage 1 of the main networks at given slots: the current ones, or those a
// step with a pending lowpass sum wrote.
void Engine::feedMainNetworksAt(const double (&inL)[gridSize], const double (&inR)[gridSize],
                                GridSlot* const (&slotL)[gridSize],
                                GridSlot* const (&slotR)[gridSize]) {
    for (int slot = 0; slot < gridSize; ++slot) {
        slotL[slot]->mainL = inL[slot];
        slotR[slot]->mainR = inR[slot];
    }
}

void Engine::runStages() {
    GridRun run = startRun();
    StageOutputs out;
    runStages(run, out);
    run.step = 1;
    endRun(run);
}

void Engine::runStages(const GridRun& run, StageOutputs& out) {
    // The step is read once: the pair stores below may alias anything.
    const std::int32_t j = run.step;
    StageReads reads;
    runStage<0>(run, j, reads);
    runStage<1>(run, j, reads);
    runStage<2>(run, j, reads);
    runStage<3>(run, j, reads);
    runStage<4>(run, j, reads);
    // Early lanes summed and scaled per side; main lanes unscaled, per slot.
    out.earlyOut = outputScale * firstLanes(sumOfFive(reads.left), sumOfFive(reads.right));
    for (int slot = 0; slot < gridSize; ++slot)
        out.mainTap[slot] = secondLanes(reads.left[slot], reads.right[slot]);
    earlyOutL = left(out.earlyOut);
    earlyOutR = right(out.earlyOut);
    for (int slot = 0; slot < gridSize; ++slot) {
        mainTapL[slot] = left(out.mainTap[slot]);
        mainTapR[slot] = right(out.mainTap[slot]);
    }
}

}  // namespace quorvane
