// The delay grid's four networks: resets, runs, the stage-1 feeds, and the
// engine's side of the stage pass (the pass itself is a kernel).
#include <algorithm>
#include <limits>

#include "engine.h"
#include "grid.h"

namespace quorvane {
namespace {

GridSlot& slotOf(Grid& grid, int cell, std::int32_t position) {
    return grid.slots[lineStart(cell) + position];
}

// How many steps a line at `position` may take in a run: up to its wrap, which
// reads the copy of slot 0; from slot 0 itself, until just before the wrap, as
// the run writes slot 0 after the copy was made.
std::int32_t stepsInRun(std::int32_t position, int cell) {
    return position == 0 ? ringSize[cell] - 1 : ringSize[cell] - position;
}

// Whether a line at `position` wraps at the last step of a run of `length` steps.
bool wrapsAtEnd(std::int32_t position, int cell, std::int32_t length) {
    return position != 0 && ringSize[cell] - position == length;
}

std::int32_t positionAfter(std::int32_t position, std::int32_t steps, int cell) {
    const std::int32_t next = position + steps;
    return next == ringSize[cell] ? 0 : next;
}

// A side's slot of a cell at the run's current step.
GridSlot& writtenL(const GridRun& run, int cell) { return run.baseL[cell][run.step]; }
GridSlot& writtenR(const GridRun& run, int cell) { return run.baseR[cell][run.step]; }

}  // namespace

void resetGrid(Grid& grid) {
    for (int cell = 0; cell < cellCount; ++cell) {
        for (int slot = 0; slot <= ringSize[cell]; ++slot) slotOf(grid, cell, slot) = GridSlot{};
        grid.positionL[cell] = 1;
        grid.positionR[cell] = 1;
    }
}

GridRun startRun(Grid& grid) {
    GridRun run;
    std::int32_t length = std::numeric_limits<std::int32_t>::max();
    for (int cell = 0; cell < cellCount; ++cell) {
        run.baseL[cell] = &slotOf(grid, cell, grid.positionL[cell]);
        run.baseR[cell] = &slotOf(grid, cell, grid.positionR[cell]);
        length = std::min({length, stepsInRun(grid.positionL[cell], cell),
                           stepsInRun(grid.positionR[cell], cell)});
    }
    // Only a line whose wrap ends the run reads the copy; the others' slots 0 and
    // after the end stay untouched (with many instances, out of the cache).
    for (int cell = 0; cell < cellCount; ++cell) {
        if (wrapsAtEnd(grid.positionL[cell], cell, length) ||
            wrapsAtEnd(grid.positionR[cell], cell, length))
            slotOf(grid, cell, ringSize[cell]) = slotOf(grid, cell, 0);
    }
    run.step = 0;
    run.length = length;
    return run;
}

void endRun(Grid& grid, const GridRun& run) {
    for (int cell = 0; cell < cellCount; ++cell) {
        grid.positionL[cell] = positionAfter(grid.positionL[cell], run.step, cell);
        grid.positionR[cell] = positionAfter(grid.positionR[cell], run.step, cell);
    }
}

void feedEarlyNetworks(const GridRun& run, double predelayedL, double predelayedR) {
    for (int slot = 0; slot < gridSize; ++slot) {
        writtenL(run, leftCell(0, slot)).earlyL = predelayedL;
        writtenR(run, rightCell(0, slot)).earlyR = predelayedR;
    }
}

void feedMainNetworks(const GridRun& run, std::int32_t step, const double (&inL)[gridSize],
                      const double (&inR)[gridSize]) {
    for (int slot = 0; slot < gridSize; ++slot) {
        run.baseL[leftCell(0, slot)][step].mainL = inL[slot];
        run.baseR[rightCell(0, slot)][step].mainR = inR[slot];
    }
}

// The early outputs stay for the next step's lowpass ring; the main taps go on
// to the feedback mix and the history in `out` alone.
void Engine::runStages(const GridRun& run, StageOutputs& out) {
    kernels->runStages(run, out);
    earlyOutL = left(out.earlyOut);
    earlyOutR = right(out.earlyOut);
}

}  // namespace quorvane
