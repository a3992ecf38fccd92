// The sinc lowpass between the early and the main networks, and the limited,
// partly crossed regenerative feedback around the main networks.
#include <cmath>

#include "engine.h"
#include "stereo.h"

namespace quorvane {
namespace {

constexpr int firMask = firRingSize - 1;

// Taps 1 to 71 over both rings, oldest last; the sum's order is part of the sound.
Stereo convolve(const double (&kernel)[kernelTaps + 1], const double* ringL, const double* ringR,
                std::int32_t pos) {
    Stereo sum = both(0.0);
    for (int k = 1; k <= kernelTaps; ++k) {
        const std::int32_t at = (pos + k) & firMask;
        sum += both(kernel[k]) * stereo(ringL[at], ringR[at]);
    }
    return sum;
}

void injectChannel(double regenGain, double filtered, double (&prevFeedback)[gridSize],
                   const double (&feedback)[gridSize], double (&mainIn)[gridSize]) {
    for (int i = 0; i < gridSize; ++i) mainIn[i] = (prevFeedback[i] + feedback[i]) * regenGain + filtered;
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
    if (firPos < 0 || firPos > firRingSize - 1) firPos = firRingSize - 1;
    firL[firPos] = earlyOutL;
    firR[firPos] = earlyOutR;
    const Stereo filtered = convolve(c.sincKernel, firL, firR, firPos) * 0.25 * c.filterRoot;
    filteredL = left(filtered);
    filteredR = right(filtered);
    // The ring runs downwards, so a value written now meets tap j exactly j steps later.
    firPos = firPos - 1;
}

void Engine::injectFeedback(const BlockControls& c) {
    // Loud signal and large feedback lower the gain; it never turns negative.
    double regenGain = std::fmax(
        c.regenAmount -
            ((std::fabs(filteredL) + feedbackMagnitude * 0.00001) + std::fabs(filteredR)) * 0.00003,
        0.0);
    if (c.filterActive) {
        regenGain = regenGain * 0.5;  // the mean of the last two feedback vectors
    } else {
        for (int i = 0; i < gridSize; ++i) {
            prevFeedbackL[i] = 0.0;
            prevFeedbackR[i] = 0.0;
        }
    }
    injectChannel(regenGain, filteredL, prevFeedbackL, feedbackL, mainInL);
    injectChannel(regenGain, filteredR, prevFeedbackR, feedbackR, mainInR);
    feedMainNetworks(mainInL, mainInR);
    for (int i = 0; i < gridSize; ++i) {
        prevFeedbackL[i] = feedbackL[i];
        prevFeedbackR[i] = feedbackR[i];
    }
}

void Engine::makeFeedback() {
    double mixedL[gridSize];
    double mixedR[gridSize];
    mixFive(mainTapL, mixedL);
    mixFive(mainTapR, mixedR);
    for (int i = 0; i < gridSize; ++i) {
        feedbackL[i] = mixedL[i];
        feedbackR[i] = mixedR[i];
    }
    // Element 0 alone crosses between the channels, and couples them.
    feedbackL[0] = mixedR[0];
    feedbackR[0] = mixedL[0];

    double magnitude = 0.0;
    for (int i = 0; i < gridSize; ++i) magnitude += std::fabs(feedbackL[i]);
    for (int i = 0; i < gridSize; ++i) magnitude += std::fabs(feedbackR[i]);
    feedbackMagnitude = magnitude;
}

}  // namespace quorvane
