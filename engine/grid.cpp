// The delay grid's four networks: stage-1 feeds, the five-stage pass with its
// mixes, and the early outputs and main taps that leave the last stage.
#include "engine.h"
#include "stereo.h"

namespace quorvane {
namespace {

constexpr double outputScale = 0.0008;

double* line(Network& network, int cell) { return network.cells + lineStart(cell); }

// Write, advance, read: the discipline every ring follows. The early and the main
// line of a cell share its position, so both are written before it moves.
// The wrap is a mask, not a branch: a step's fifty advances would otherwise be
// fifty jumps.
void advance(std::int32_t& position, int cell) {
    const std::int32_t next = position + 1;
    const bool inRing = static_cast<std::uint32_t>(next) <= static_cast<std::uint32_t>(ringSize[cell] - 1);
    position = next & -static_cast<std::int32_t>(inRing);
}

Stereo sumOfFive(const Stereo (&x)[gridSize]) {
    return (((x[0] + x[1]) + x[2]) + x[3]) + x[4];
}

// The four lines of one slot of a stage: the left cell's early and main line in
// the left lanes, the right cell's in the right lanes.
struct SlotLines {
    double* earlyL;
    double* mainL;
    double* earlyR;
    double* mainR;
};

template <int stage, int slot>
SlotLines slotLines(Engine& e) {
    constexpr int cellL = leftCell(stage, slot);
    constexpr int cellR = rightCell(stage, slot);
    const std::int32_t posL = e.gridPosL[cellL];
    const std::int32_t posR = e.gridPosR[cellR];
    return {line(e.earlyL, cellL) + posL, line(e.mainL, cellL) + posL,
            line(e.earlyR, cellR) + posR, line(e.mainR, cellR) + posR};
}

template <int stage, int slot>
void readSlot(Engine& e, Stereo (&early)[gridSize], Stereo (&main)[gridSize]) {
    advance(e.gridPosL[leftCell(stage, slot)], leftCell(stage, slot));
    advance(e.gridPosR[rightCell(stage, slot)], rightCell(stage, slot));
    const SlotLines at = slotLines<stage, slot>(e);
    early[slot] = stereo(*at.earlyL, *at.earlyR);
    main[slot] = stereo(*at.mainL, *at.mainR);
}

template <int stage, int slot>
void writeSlot(Engine& e, Stereo early, Stereo main) {
    const SlotLines at = slotLines<stage, slot>(e);
    *at.earlyL = left(early);
    *at.earlyR = right(early);
    *at.mainL = left(main);
    *at.mainR = right(main);
}

// One stage of all four networks: advance and read its ten cells, then mix the
// reads into the next stage (the last stage's reads are the step's outputs).
template <int stage>
void runStage(Engine& e, Stereo (&early)[gridSize], Stereo (&main)[gridSize]) {
    readSlot<stage, 0>(e, early, main);
    readSlot<stage, 1>(e, early, main);
    readSlot<stage, 2>(e, early, main);
    readSlot<stage, 3>(e, early, main);
    readSlot<stage, 4>(e, early, main);
    if constexpr (stage < gridSize - 1) {
        Stereo earlyMixed[gridSize];
        Stereo mainMixed[gridSize];
        mixFiveOf(early, earlyMixed);
        mixFiveOf(main, mainMixed);
        writeSlot<stage + 1, 0>(e, earlyMixed[0], mainMixed[0]);
        writeSlot<stage + 1, 1>(e, earlyMixed[1], mainMixed[1]);
        writeSlot<stage + 1, 2>(e, earlyMixed[2], mainMixed[2]);
        writeSlot<stage + 1, 3>(e, earlyMixed[3], mainMixed[3]);
        writeSlot<stage + 1, 4>(e, earlyMixed[4], mainMixed[4]);
    }
}

}  // namespace

void Engine::mixFive(const double (&x)[gridSize], double (&y)[gridSize]) { mixFiveOf(x, y); }

void resetNetworks(Engine& e) {
    for (int cell = 0; cell < cellCount; ++cell) {
        for (int slot = 0; slot <= ringSize[cell]; ++slot) {
            line(e.earlyL, cell)[slot] = 0.0;
            line(e.earlyR, cell)[slot] = 0.0;
            line(e.mainL, cell)[slot] = 0.0;
            line(e.mainR, cell)[slot] = 0.0;
        }
        e.gridPosL[cell] = 1;
        e.gridPosR[cell] = 1;
    }
}

void Engine::feedEarlyNetworks(double predelayedL, double predelayedR) {
    for (int slot = 0; slot < gridSize; ++slot) {
        const int cellL = leftCell(0, slot);
        const int cellR = rightCell(0, slot);
        line(earlyL, cellL)[gridPosL[cellL]] = predelayedL;
        line(earlyR, cellR)[gridPosR[cellR]] = predelayedR;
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
        line(mainL, leftCell(0, slot))[slotL[slot]] = inL[slot];
        line(mainR, rightCell(0, slot))[slotR[slot]] = inR[slot];
    }
}

void Engine::runStages() {
    StageOutputs out;
    runStages(out);
}

void Engine::runStages(StageOutputs& out) {
    Stereo early[gridSize];
    runStage<0>(*this, early, out.mainTap);
    runStage<1>(*this, early, out.mainTap);
    runStage<2>(*this, early, out.mainTap);
    runStage<3>(*this, early, out.mainTap);
    runStage<4>(*this, early, out.mainTap);
    out.earlyOut = outputScale * sumOfFive(early);
    earlyOutL = left(out.earlyOut);
    earlyOutR = right(out.earlyOut);
    for (int slot = 0; slot < gridSize; ++slot) {
        mainTapL[slot] = left(out.mainTap[slot]);
        mainTapR[slot] = right(out.mainTap[slot]);
    }
}

}  // namespace quorvane
