// The step's side of the input: the clock reset and the predelay rings (the
// per-frame conditioning and integration are in frame.h).
#include "engine.h"

namespace quorvane {

void resetClock(const BlockControls& c, double& derezPosition) {
    derezPosition = c.derezInteger ? 0.0 : derezPosition - 1.0;
}

// Writes at the position, moves on (back to 0 past the steps in use, so a
// shorter predelay takes effect at once), and reads there.
void runPredelay(PredelayRing& ring, std::int32_t predelaySteps, double& left, double& right) {
    ring.left[ring.position] = left;
    ring.right[ring.position] = right;
    ring.position = ring.position + 1;
    if (ring.position > predelaySteps) ring.position = 0;
    left = ring.left[ring.position];
    right = ring.right[ring.position];
}

}  // namespace quorvane
