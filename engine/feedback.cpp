// The sinc lowpass between the early and the main networks, and the limited,
// partly crossed regenerative feedback around the main networks (its mix is in
// feedback_mix.h).
#include <cmath>

#include "engine.h"
#include "stereo.h"

namespace quorvane {
namespace {

// Loud signal and large feedback lower the gain; it never turns negative.
double regenGain(const BlockControls& c, double filteredL, double filteredR, double magnitude) {
    const double level = (std::fabs(filteredL) + magnitude * 0.00001) + std::fabs(filteredR);
    const double lowered = c.regenAmount - level * 0.00003;
    const double gain = lowered > 0.0 ? lowered : 0.0;  // fmax(lowered, 0): a NaN gives 0 too
    return c.filterActive ? gain * 0.5 : gain;  // halved: the mean of the last two vectors
}

// The ring runs downwards; below its start, or anywhere outside it, the position
// goes back to the top.
bool insideRing(std::int32_t position) { return position >= 0 && position <= firRingSize - 1; }

void writeRing(Engine& e) {
    if (!insideRing(e.firPos)) e.firPos = firRingSize - 1;
    e.firL[e.firPos] = e.earlyOutL;
    e.firR[e.firPos] = e.earlyOutR;
    if (e.firPos < firRingTail) {
        e.firL[firRingSize + e.firPos] = e.earlyOutL;
        e.firR[firRingSize + e.firPos] = e.earlyOutR;
    }
}

Stereo filterOutput(Stereo sum, const BlockControls& c) { return sum * 0.25 * c.filterRoot; }

// A step's main inputs: its fed-back values scaled by the gain, plus the lowpass output.
void formMainInputs(const PendingInput& p, double gain, double filteredL, double filteredR,
                    double (&inL)[gridSize], double (&inR)[gridSize]) {
    for (int i = 0; i < gridSize; ++i) {
        inL[i] = p.feedbackSumL[i] * gain + filteredL;
        inR[i] = p.feedbackSumR[i] * gain + filteredR;
    }
}

}  // namespace

// An unwindowed sinc, 1 at the centre tap.
void buildSincKernel(double filterWidth, double (&kernel)[kernelTaps + 1]) {
    kernel[0] = 0.0;
    for (int k = 1; k <= kernelTaps; ++k) {
        if (k == kernelCentre) {
            kernel[k] = 1.0;
        } else {
            const double x = static_cast<double>(k - kernelCentre) * filterWidth;
            kernel[k] = std::sin(x) / x;
        }
    }
}

void Engine::runLowpass(const BlockControls& c) {
    writeRing(*this);
    LowpassSums sums;
    kernels->sumLowpass(c.sincKernel, firL, firR, firPos, sums);
    const Stereo filtered = filterOutput(stereo(sums.left[0], sums.right[0]), c);
    filteredL = left(filtered);
    filteredR = right(filtered);
    // The ring runs downwards, so a value written now meets tap j exactly j steps later.
    firPos = firPos - 1;
}

void Engine::injectFeedback(const BlockControls& c) {
    const GridRun run = startRun();
    PendingInput p;
    takeFeedbackInput(c, run, p);
    const double gain = regenGain(c, filteredL, filteredR, p.feedbackMagnitude);
    formMainInputs(p, gain, filteredL, filteredR, mainInL, mainInR);
    feedMainNetworksAt(mainInL, mainInR, run, 0);
}

// The steps of a batch wrote the ring at consecutive positions; before the
// position goes back to the top, the sums waiting are worked out.
void Engine::holdLowpass(const BlockControls& c, const GridRun& run) {
    if (!insideRing(firPos)) finishLowpass(c, run);
    writeRing(*this);
    pending[pendingSteps].firPos = firPos;
    firPos = firPos - 1;
}

void Engine::holdFeedback(const BlockControls& c, const GridRun& run) {
    takeFeedbackInput(c, run, pending[pendingSteps]);
    pendingSteps = pendingSteps + 1;
}

// The fed-back values a step injects, taken when the step runs: without
// filterActive only the latest vector; then the latest becomes the previous one.
void Engine::takeFeedbackInput(const BlockControls& c, const GridRun& run, PendingInput& p) {
    if (!c.filterActive) {
        for (int i = 0; i < gridSize; ++i) {
            prevFeedbackL[i] = 0.0;
            prevFeedbackR[i] = 0.0;
        }
    }
    for (int i = 0; i < gridSize; ++i) {
        p.feedbackSumL[i] = prevFeedbackL[i] + feedbackL[i];
        p.feedbackSumR[i] = prevFeedbackR[i] + feedbackR[i];
        prevFeedbackL[i] = feedbackL[i];
        prevFeedbackR[i] = feedbackR[i];
    }
    p.feedbackMagnitude = feedbackMagnitude;
    p.step = run.step;
}

// A pending step's main input, written where that step's stage-1 cells stood;
// those slots are read back no sooner than 857 steps on. It goes into the
// networks straight from registers: the members are for injectFeedback alone.
void Engine::feedPending(const PendingInput& p, Stereo sum, const BlockControls& c,
                         const GridRun& run) {
    const Stereo filtered = filterOutput(sum, c);
    filteredL = left(filtered);
    filteredR = right(filtered);
    const double gain = regenGain(c, filteredL, filteredR, p.feedbackMagnitude);
    double inL[gridSize];
    double inR[gridSize];
    formMainInputs(p, gain, filteredL, filteredR, inL, inR);
    feedMainNetworksAt(inL, inR, run, p.step);
}

void Engine::finishLowpass(const BlockControls& c, const GridRun& run) {
    if (pendingSteps == 0) return;
    // The batch ends at the latest step's position; before the first pending
    // step it covers steps gone, whose sums are not used.
    const std::int32_t lastPos = pending[pendingSteps - 1].firPos;
    LowpassSums sums;
    kernels->sumLowpass(c.sincKernel, firL, firR, lastPos, sums);
    for (int b = 0; b < pendingSteps; ++b) {
        const int at = pending[b].firPos - lastPos;
        feedPending(pending[b], stereo(sums.left[at], sums.right[at]), c, run);
    }
    pendingSteps = 0;
}

void Engine::makeFeedback() {
    StageOutputs out;
    for (int i = 0; i < gridSize; ++i) out.mainTap[i] = stereo(mainTapL[i], mainTapR[i]);
    makeFeedback(out);
}

}  // namespace quorvane
