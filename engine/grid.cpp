// The delay grid's four networks: stage-1 feeds, the five-stage pass with its
// mixes, and the early outputs and main taps that leave the last stage.
#include "engine.h"

namespace quorvane {
namespace {

constexpr double outputScale = 0.0008;

double* line(Network& network, int cell) { return network.cells + lineStart(cell); }

// Write, advance, read: the discipline every ring follows. The early and the main
// line of a cell share its position, so both are written before it moves.
void advance(std::int32_t& position, int cell) {
    position = position + 1;
    if (position < 0 || position > ringSize[cell] - 1) position = 0;
}

double sumOfFive(const double (&x)[gridSize]) {
    return (((x[0] + x[1]) + x[2]) + x[3]) + x[4];
}

using CellOf = int (*)(int stage, int slot);

// One channel's side of a stage: advance its five cells, read its early and
// main lines, and mix both into the next stage (or hand them out after the last).
void runChannelStage(int stage, CellOf cellOf, std::int32_t* positions, Network& early,
                     Network& main, double (&earlyRead)[gridSize],
                     double (&mainRead)[gridSize]) {
    for (int slot = 0; slot < gridSize; ++slot) {
        const int cell = cellOf(stage, slot);
        advance(positions[cell], cell);
        earlyRead[slot] = line(early, cell)[positions[cell]];
        mainRead[slot] = line(main, cell)[positions[cell]];
    }
    if (stage == gridSize - 1) return;
    double earlyMixed[gridSize];
    double mainMixed[gridSize];
    Engine::mixFive(earlyRead, earlyMixed);
    Engine::mixFive(mainRead, mainMixed);
    for (int slot = 0; slot < gridSize; ++slot) {
        const int cell = cellOf(stage + 1, slot);
        line(early, cell)[positions[cell]] = earlyMixed[slot];
        line(main, cell)[positions[cell]] = mainMixed[slot];
    }
}

}  // namespace

// y_k = 3·x_k − 2·(the other four, added in index order).
void Engine::mixFive(const double (&x)[gridSize], double (&y)[gridSize]) {
    y[0] = 3.0 * x[0] - 2.0 * (((x[1] + x[2]) + x[3]) + x[4]);
    y[1] = 3.0 * x[1] - 2.0 * (((x[0] + x[2]) + x[3]) + x[4]);
    y[2] = 3.0 * x[2] - 2.0 * (((x[0] + x[1]) + x[3]) + x[4]);
    y[3] = 3.0 * x[3] - 2.0 * (((x[0] + x[1]) + x[2]) + x[4]);
    y[4] = 3.0 * x[4] - 2.0 * (((x[0] + x[1]) + x[2]) + x[3]);
}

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
    for (int slot = 0; slot < gridSize; ++slot) {
        const int cellL = leftCell(0, slot);
        const int cellR = rightCell(0, slot);
        line(mainL, cellL)[gridPosL[cellL]] = inL[slot];
        line(mainR, cellR)[gridPosR[cellR]] = inR[slot];
    }
}

void Engine::runStages() {
    double earlyReadL[gridSize];
    double earlyReadR[gridSize];
    for (int stage = 0; stage < gridSize; ++stage) {
        runChannelStage(stage, leftCell, gridPosL, earlyL, mainL, earlyReadL, mainTapL);
        runChannelStage(stage, rightCell, gridPosR, earlyR, mainR, earlyReadR, mainTapR);
    }
    earlyOutL = outputScale * sumOfFive(earlyReadL);
    earlyOutR = outputScale * sumOfFive(earlyReadR);
}

}  // namespace quorvane
