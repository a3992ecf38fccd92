// The delay grid's four networks: resets, runs, the stage-1 feeds, and the
// engine's side of the stage pass (the pass itself is a kernel).
#include <algorithm>
#include <iterator>
#include <limits>

#include "engine.h"
#include "grid.h"

namespace quorvane {
namespace {

GridSlot& slotOf(Grid& grid, int cell, std::int32_t position) {
    return grid.slots[lineStart(cell) + position];
}

// A line's base, ring size, and whether it is one of stage 1's.
GridSlot*& baseOf(GridRun& run, int line) {
    return line < cellCount ? run.baseL[line] : run.baseR[line - cellCount];
}
int ringOf(int line) { return ringSize[line < cellCount ? line : line - cellCount]; }
bool inStageOne(int line) {
    for (int slot = 0; slot < gridSize; ++slot) {
        if (line == leftCell(0, slot) || line == cellCount + rightCell(0, slot)) return true;
    }
    return false;
}

// The line writes its last slot at this step and reads the one after the ring's
// end: its side's values of slot 0 go there first. Slot 0 was written a ring's
// length ago, and any main input pending for it since went in long before.
void copySlotZero(GridRun& run, int line, std::int32_t step) {
    GridSlot* last = baseOf(run, line) + step;
    const GridSlot& first = last[1 - ringOf(line)];
    if (line < cellCount) {
        last[1].earlyL = first.earlyL;
        last[1].mainL = first.mainL;
    } else {
        last[1].earlyR = first.earlyR;
        last[1].mainR = first.mainR;
    }
}

// At nextCopy: the lines that wrap at the current step get their copy, and move
// back before the next; nextCopy and nextMove follow.
void copyDueSlots(GridRun& run) {
    const std::int32_t now = run.stepsBefore + run.step;
    std::int32_t soonest = std::numeric_limits<std::int32_t>::max();
    for (int line = 0; line < lineCount; ++line) {
        if (run.copyAt[line] == now) {
            copySlotZero(run, line, run.step);
            run.wrapped[run.wrappedCount] = line;
            run.wrappedCount = run.wrappedCount + 1;
            run.copyAt[line] = now + ringOf(line);
        }
        soonest = std::min(soonest, run.copyAt[line]);
    }
    run.nextCopy = soonest;
}

// The next step at which moveLines is due: the one after a wrap, or the next copy.
void planNextMove(GridRun& run) {
    const std::int32_t now = run.stepsBefore + run.step;
    if (now == run.nextCopy) copyDueSlots(run);
    const std::int32_t next = run.wrappedCount > 0 ? now + 1 : run.nextCopy;
    run.nextMove = next - run.stepsBefore;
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
    for (int cell = 0; cell < cellCount; ++cell) {
        run.baseL[cell] = &slotOf(grid, cell, grid.positionL[cell]);
        run.baseR[cell] = &slotOf(grid, cell, grid.positionR[cell]);
        run.copyAt[cell] = ringSize[cell] - 1 - grid.positionL[cell];
        run.copyAt[cellCount + cell] = ringSize[cell] - 1 - grid.positionR[cell];
    }
    run.nextCopy = *std::min_element(std::begin(run.copyAt), std::end(run.copyAt));
    run.step = 0;
    run.stepsBefore = 0;
    run.wrappedCount = 0;
    planNextMove(run);
    return run;
}

void moveLines(GridRun& run) {
    const std::int32_t steps = run.step;
    for (GridSlot*& base : run.baseL) base = base + steps;
    for (GridSlot*& base : run.baseR) base = base + steps;
    run.stepsBefore = run.stepsBefore + steps;
    run.step = 0;
    // A line that starts its ring again leaves the stream the hardware prefetchers
    // were following: asking for its first slots at once saves a host running many
    // instances, whose lines are out of the cache, the wait for each; one instance
    // has them in the cache, and the few requests cost it nothing measurable.
    for (int i = 0; i < run.wrappedCount; ++i) {
        const int line = run.wrapped[i];
        GridSlot* const start = baseOf(run, line) - ringOf(line);
        baseOf(run, line) = start;
        for (int slot = 0; slot < 16; slot += 2) __builtin_prefetch(start + slot);
    }
    run.wrappedCount = 0;
    planNextMove(run);
}

bool movesStageOne(const GridRun& run) {
    for (int i = 0; i < run.wrappedCount; ++i) {
        if (inStageOne(run.wrapped[i])) return true;
    }
    return false;
}

void endRun(Grid& grid, const GridRun& run) {
    // A line that wrapped at the last step is at its ring's end: back to 0.
    auto positionOf = [&](const GridSlot* base, int cell) {
        const std::int32_t at = static_cast<std::int32_t>(base + run.step - &slotOf(grid, cell, 0));
        return at == ringSize[cell] ? 0 : at;
    };
    for (int cell = 0; cell < cellCount; ++cell) {
        grid.positionL[cell] = positionOf(run.baseL[cell], cell);
        grid.positionR[cell] = positionOf(run.baseR[cell], cell);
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
