// The sinc lowpass between the early and the main networks, and the limited,
// partly crossed regenerative feedback around the main networks (its mix is in
// feedback_mix.h). A step's main input waits here for its lowpass sum.
#include <cmath>

#include "engine.h"
#include "stereo.h"

namespace quorvane {

double regenGain(const BlockControls& c, double filteredL, double filteredR, double magnitude) {
    const double level =
        (std::fabs(filteredL) + magnitude * tuning::feedbackLevelWeight) + std::fabs(filteredR);
    const double lowered = c.regenAmount - level * tuning::levelPerGain;
    const double gain = lowered > 0.0 ? lowered : 0.0;  // fmax(lowered, 0): a NaN gives 0 too
    return c.filterActive ? gain * 0.5 : gain;  // halved: the mean of the last two vectors
}

// The ring runs downwards; below its start, or anywhere outside it, the position
// goes back to the top. The first values are written again after the end.
std::int32_t writeLowpassRing(LowpassRing& ring, double earlyL, double earlyR) {
    if (!insideLowpassRing(ring.position)) ring.position = tuning::firRingSize - 1;
    const std::int32_t at = ring.position;
    ring.left[at] = earlyL;
    ring.right[at] = earlyR;
    if (at < tuning::firRingTail) {
        ring.left[tuning::firRingSize + at] = earlyL;
        ring.right[tuning::firRingSize + at] = earlyR;
    }
    ring.position = at - 1;
    return at;
}

Stereo filterOutput(Stereo sum, const BlockControls& c) {
    return sum * tuning::lowpassScale * c.filterRoot;
}

void formMainInputs(const PendingInput& p, double gain, Stereo filtered, double (&inL)[gridSize],
                    double (&inR)[gridSize]) {
    for (int i = 0; i < gridSize; ++i) {
        inL[i] = p.feedbackSumL[i] * gain + left(filtered);
        inR[i] = p.feedbackSumR[i] * gain + right(filtered);
    }
}

void buildSincKernel(double filterWidth, double (&kernel)[tuning::kernelTaps + 1]) {
    kernel[0] = 0.0;
    for (int k = 1; k <= tuning::kernelTaps; ++k) {
        if (k == tuning::kernelCentre) {
            kernel[k] = 1.0;
        } else {
            const double x = static_cast<double>(k - tuning::kernelCentre) * filterWidth;
            kernel[k] = std::sin(x) / x;
        }
    }
}

// The steps of a batch wrote the ring at consecutive positions; before the
// position goes back to the top, the sums waiting are worked out.
void Engine::holdLowpass(const BlockControls& c, const GridRun& run) {
    if (!insideLowpassRing(lowpass.position)) finishLowpass(c, run);
    pending[pendingSteps].firPos = writeLowpassRing(lowpass, earlyOutL, earlyOutR);
}

void Engine::holdFeedback(const BlockControls& c, const GridRun& run) {
    takeFeedbackInput(c, feedback, pending[pendingSteps]);
    pending[pendingSteps].step = run.step;
    pendingSteps = pendingSteps + 1;
}

void takeFeedbackInput(const BlockControls& c, FeedbackState& f, PendingInput& p) {
    if (!c.filterActive) {
        for (int i = 0; i < gridSize; ++i) {
            f.previousL[i] = 0.0;
            f.previousR[i] = 0.0;
        }
    }
    for (int i = 0; i < gridSize; ++i) {
        p.feedbackSumL[i] = f.previousL[i] + f.latestL[i];
        p.feedbackSumR[i] = f.previousR[i] + f.latestR[i];
        f.previousL[i] = f.latestL[i];
        f.previousR[i] = f.latestR[i];
    }
    p.feedbackMagnitude = f.magnitude;
}

// A pending step's main input, written where that step's stage-1 cells stood;
// those slots are read back no sooner than 857 steps on. Inline in the batch's
// loop, which then keeps the controls in registers.
inline __attribute__((always_inline)) void Engine::feedPending(const PendingInput& p, Stereo sum, const BlockControls& c,
                         const GridRun& run) {
    const Stereo filtered = filterOutput(sum, c);
    const double gain = regenGain(c, left(filtered), right(filtered), p.feedbackMagnitude);
    double inL[gridSize];
    double inR[gridSize];
    formMainInputs(p, gain, filtered, inL, inR);
    feedMainNetworks(run, p.step, inL, inR);
}

void Engine::finishLowpass(const BlockControls& c, const GridRun& run) {
    if (pendingSteps == 0) return;
    // The batch ends at the latest step's position; before the first pending
    // step it covers steps gone, whose sums are not used.
    const std::int32_t lastPos = pending[pendingSteps - 1].firPos;
    LowpassSums sums;
    kernels->sumLowpass(c.sincKernel, lowpass.left, lowpass.right, lastPos, sums);
    for (int b = 0; b < pendingSteps; ++b) {
        const int at = pending[b].firPos - lastPos;
        feedPending(pending[b], stereo(sums.left[at], sums.right[at]), c, run);
    }
    pendingSteps = 0;
}

}  // namespace quorvane
