// The delay grid the four networks share: its ring sizes and where each line
// lies, the slot layout, the runs that move all lines at once, and the
// five-way mix between stages. The kernels include this, not the engine.
#pragma once

#include <cstdint>

#include "stereo.h"

namespace quorvane {

// The ring size of the line at each of the grid's 25 cells, row by row.
constexpr int gridSize = 5;
constexpr int cellCount = gridSize * gridSize;
constexpr int ringSize[cellCount] = {
    858, 1434, 1598, 1790, 1988,  //
    374, 884,  1472, 1602, 1974,  //
    192, 398,  942,  1484, 1664,  //
    150, 228,  594,  1062, 1550,  //
    138, 168,  314,  642,  1154,  //
};
// The slot after each ring's end holds a copy of slot 0 while a run wraps the
// ring (see GridRun); no line reads further.
constexpr int spareSlots = 1;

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

// The four networks on the grid: 25 cells back to back, each slot by slot, and
// each side's position in every cell. The positions hold between calls; within
// one, a run moves the lines.
struct Grid {
    GridSlot slots[storageFor(ringSize)];
    std::int32_t positionL[cellCount];
    std::int32_t positionR[cellCount];
};

// The fifty lines: the left networks' side of each cell, then the right ones'.
constexpr int lineCount = 2 * cellCount;

// The steps of a call, in which every line moves in a straight line: at step j a
// side of a cell writes its base + j and reads base + j + 1, so a step moves all
// fifty lines with one count. A line wraps on its own: at the step that writes
// its last slot it reads the slot after the ring's end, which holds a copy of
// slot 0 made just before, and before its next step its base moves back by the
// ring's length. Between two such moves no line needs anything, so the frame
// loop only counts steps up to nextMove; there the count starts again at 0 with
// every base at the slot its line writes then, so no base ever leaves its ring.
struct GridRun {
    GridSlot* baseL[cellCount];
    GridSlot* baseR[cellCount];
    std::int32_t step;
    std::int32_t nextMove;  // the step at which moveLines is due
    // The step of the call (from its first) at which each line next reads its
    // copy of slot 0, and the soonest of them.
    std::int32_t copyAt[lineCount];
    std::int32_t nextCopy;
    std::int32_t stepsBefore;  // the call's steps before this count's step 0
    // The lines that read their copy at the step before nextMove, whose bases
    // move back there.
    std::int32_t wrappedCount;
    std::int32_t wrapped[lineCount];
};

// What leaves the last stage in a step, as left/right pairs: the early output
// of each side, scaled, and the main taps of the five slots.
struct StageOutputs {
    Stereo earlyOut;
    Stereo mainTap[gridSize];
};

// All lines silent, every position at 1.
void resetGrid(Grid& grid);
// A call's run from the grid's positions, and the positions after its steps.
GridRun startRun(Grid& grid);
void endRun(Grid& grid, const GridRun& run);
// At nextMove: the step count starts again from the current step, the lines that
// wrapped move back, and those that wrap at this step get their copy.
void moveLines(GridRun& run);
// Whether moveLines moves back a line of stage 1, whose slots pending steps write.
bool movesStageOne(const GridRun& run);
// Stage 1 of the early networks at the run's current step.
void feedEarlyNetworks(const GridRun& run, double predelayedL, double predelayedR);
// Stage 1 of the main networks at a step of the run: the current one, or one
// whose lowpass sum was pending.
void feedMainNetworks(const GridRun& run, std::int32_t step, const double (&inL)[gridSize],
                      const double (&inR)[gridSize]);

}  // namespace quorvane
