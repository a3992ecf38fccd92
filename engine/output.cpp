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

}  // namespace

void shiftHistory(FrameState& s, const StageOutputs& out, double earlyRF) {
    s.oldest = s.middle;
    s.middle = s.newest;
    s.newest = newestHistory(out.mainTap, out.earlyOut, earlyRF);
}

}  // namespace quorvane
