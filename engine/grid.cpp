// The delay grid's four networks: stage-1 feeds, the five-stage pass with its
// mixes, and the early outputs and main taps that leave the last stage.
#include <cstddef>
#include <cstring>

#include "engine.h"
#include "stereo.h"

namespace quorvane {
namespace {

constexpr double outputScale = 0.0008;

GridSlot& slotOf(Engine& e, int cell, std::int32_t position) {
    return e.grid.slots[lineStart(cell) + position];
}

// Write, advance, read: the discipline every ring follows. The early and the main
// line of a cell share its position, so both are written before it moves.
// The wrap is a mask, not a branch: a step's fifty advances would otherwise be
// fifty jumps.
void advance(std::int32_t& position, int cell) {
    const std::int32_t next = position + 1;
    const bool inRing = static_cast<std::uint32_t>(next) <= static_cast<std::uint32_t>(ringSize[cell] - 1);
    position = next & -static_cast<std::int32_t>(inRing);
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

template <int stage, int slot>
void readSlot(Engine& e, StageReads& reads) {
    constexpr int cellL = leftCell(stage, slot);
    constexpr int cellR = rightCell(stage, slot);
    advance(e.gridPosL[cellL], cellL);
    advance(e.gridPosR[cellR], cellR);
    reads.left[slot] = pairL(slotOf(e, cellL, e.gridPosL[cellL]));
    reads.right[slot] = pairR(slotOf(e, cellR, e.gridPosR[cellR]));
}

template <int stage, int slot>
void writeSlot(Engine& e, Stereo mixedL, Stereo mixedR) {
    constexpr int cellL = leftCell(stage, slot);
    constexpr int cellR = rightCell(stage, slot);
    storeL(slotOf(e, cellL, e.gridPosL[cellL]), mixedL);
    storeR(slotOf(e, cellR, e.gridPosR[cellR]), mixedR);
}

// One stage of all four networks: advance and read its ten cells, then mix the
// reads into the next stage (the last stage's reads are the step's outputs).
// Early and main go through the mix side by side, as the two lanes of a pair.
template <int stage>
void runStage(Engine& e, StageReads& reads) {
    readSlot<stage, 0>(e, reads);
    readSlot<stage, 1>(e, reads);
    readSlot<stage, 2>(e, reads);
    readSlot<stage, 3>(e, reads);
    readSlot<stage, 4>(e, reads);
    if constexpr (stage < gridSize - 1) {
        Stereo mixedL[gridSize];
        Stereo mixedR[gridSize];
        mixFiveOf(reads.left, mixedL);
        mixFiveOf(reads.right, mixedR);
        writeSlot<stage + 1, 0>(e, mixedL[0], mixedR[0]);
        writeSlot<stage + 1, 1>(e, mixedL[1], mixedR[1]);
        writeSlot<stage + 1, 2>(e, mixedL[2], mixedR[2]);
        writeSlot<stage + 1, 3>(e, mixedL[3], mixedR[3]);
        writeSlot<stage + 1, 4>(e, mixedL[4], mixedR[4]);
    }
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

void Engine::feedEarlyNetworks(double predelayedL, double predelayedR) {
    for (int slot = 0; slot < gridSize; ++slot) {
        const int cellL = leftCell(0, slot);
        const int cellR = rightCell(0, slot);
        slotOf(*this, cellL, gridPosL[cellL]).earlyL = predelayedL;
        slotOf(*this, cellR, gridPosR[cellR]).earlyR = predelayedR;
    }
}

void Engine::feedMainNetworks(const double (&inL)[gridSize], const double (&inR)[gridSize]) {
    std::int32_t slotL[gridSize];
    std::int32_t slotR[gridSize];
    for (int slot = 0; slot < gridSize; ++slot) {
        slotL[slot] = gridPosL[leftCell(0, slot)];
        slotR[slot] = gridPosR[rightCell(0, slot)];
    }
    feedMainNetworksAt(inL, inR, slotL, slotR);
}

// Stage 1 of the main networks at given positions: the current ones, or those a
// step with a pending lowpass sum had.
void Engine::feedMainNetworksAt(const double (&inL)[gridSize], const double (&inR)[gridSize],
                                const std::int32_t (&slotL)[gridSize],
                                const std::int32_t (&slotR)[gridSize]) {
    for (int slot = 0; slot < gridSize; ++slot) {
        slotOf(*this, leftCell(0, slot), slotL[slot]).mainL = inL[slot];
        slotOf(*this, rightCell(0, slot), slotR[slot]).mainR = inR[slot];
    }
}

void Engine::runStages() {
    StageOutputs out;
    runStages(out);
}

void Engine::runStages(StageOutputs& out) {
    StageReads reads;
    runStage<0>(*this, reads);
    runStage<1>(*this, reads);
    runStage<2>(*this, reads);
    runStage<3>(*this, reads);
    runStage<4>(*this, reads);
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
