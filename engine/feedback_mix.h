// The feedback mix of a step: inline, because the frame loop runs it between the
// stage pass and the history, and a call there keeps the step's values in memory
// around it (no vector register survives a call).
#pragma once

#include "engine.h"
#include "stereo.h"

namespace quorvane {

// The next feedback vectors from the main taps: mixed five ways, element 0
// crossed between the channels, and the limiter's input from their size.
inline __attribute__((always_inline)) void mixFeedback(const StageOutputs& out,
                                                       FeedbackState& feedback) {
    Stereo next[gridSize];
    mixFiveOf(out.mainTap, next);
    // Element 0 alone crosses between the channels, and couples them.
    next[0] = Stereo{right(next[0]), left(next[0])};

    // The limiter's input: the magnitudes of the left vector, then of the right.
    Stereo magnitudes[gridSize];
    for (int i = 0; i < gridSize; ++i) magnitudes[i] = absolute(next[i]);
    double magnitude = 0.0;
    for (int i = 0; i < gridSize; ++i) magnitude += left(magnitudes[i]);
    for (int i = 0; i < gridSize; ++i) magnitude += right(magnitudes[i]);
    feedback.magnitude = magnitude;
    for (int i = 0; i < gridSize; ++i) {
        feedback.latestL[i] = left(next[i]);
        feedback.latestR[i] = right(next[i]);
    }
}

inline __attribute__((always_inline)) void Engine::makeFeedback(const StageOutputs& out) {
    mixFeedback(out, feedback);
}

}  // namespace quorvane
