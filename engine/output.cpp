// The output side of a step: the three-deep history the frames are rebuilt
// from (the per-frame reconstruction, mix and dither are in frame.h).
#include "engine.h"
#include "stereo.h"

namespace quorvane {
namespace {

constexpr double outputScale = 0.0008;

Stereo newestHistory(const Stereo (&mainTap)[gridSize], Stereo earlyOut, double earlyRF) {
    const Stereo tapSum = (((mainTap[0] + mainTap[1]) + mainTap[2]) + mainTap[3]) + mainTap[4];
    return tapSum * outputScale + earlyOut * earlyRF;
}

void shift(double& oldest, double& middle, double& newest, double next) {
    oldest = middle;
    middle = newest;
    newest = next;
}

}  // namespace

void Engine::shiftHistory(const BlockControls& c) {
    StageOutputs out;
    out.earlyOut = stereo(earlyOutL, earlyOutR);
    for (int i = 0; i < gridSize; ++i) out.mainTap[i] = stereo(mainTapL[i], mainTapR[i]);
    shiftHistory(c, out);
}

void Engine::shiftHistory(const BlockControls& c, const StageOutputs& out) {
    const Stereo next = newestHistory(out.mainTap, out.earlyOut, c.earlyRF);
    shift(histOldestL, histMiddleL, histNewestL, left(next));
    shift(histOldestR, histMiddleR, histNewestR, right(next));
}

}  // namespace quorvane
