// The step's side of the input: the clock reset, the predelay rings and the
// cleared integrators (the per-frame conditioning is in frame.h).
#include "engine.h"

namespace quorvane {

void Engine::resetClock(const BlockControls& c) {
    derezPosition = c.derezInteger ? 0.0 : derezPosition - 1.0;
}

void Engine::runPredelay(const BlockControls& c) {
    predelayL[predelayPos] = derezAccumL;
    predelayR[predelayPos] = derezAccumR;
    predelayPos = predelayPos + 1;
    if (predelayPos > c.predelaySteps) predelayPos = 0;
    derezAccumL = predelayL[predelayPos];
    derezAccumR = predelayR[predelayPos];
}

void Engine::clearAccumulators() {
    derezAccumL = 0.0;
    derezAccumR = 0.0;
}

}  // namespace quorvane
