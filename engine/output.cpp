// The output side of a step: the three-deep history the frames are rebuilt
// from (the per-frame reconstruction, mix and dither are in frame.h).
#include "engine.h"
#include "stereo.h"

namespace quorvane {
namespace {

Stereo newestHistory(const Stereo (&mainTap)[gridSize], Stereo earlyOut, double earlyRF) {
    const Stereo tapSum = (((mainTap[0] + mainTap[1]) + mainTap[2]) + mainTap[3]) + mainTap[4];
    return tapSum * tuning::networkOutputScale + earlyOut * earlyRF;
}

void shift(double& oldest, double& middle, double& newest, double next) {
    oldest = middle;
    middle = newest;
    newest = next;
}

}  // namespace

void shiftHistory(History& h, const StageOutputs& out, double earlyRF) {
    const Stereo next = newestHistory(out.mainTap, out.earlyOut, earlyRF);
    shift(h.oldestL, h.middleL, h.newestL, left(next));
    shift(h.oldestR, h.middleR, h.newestR, right(next));
}

}  // namespace quorvane
