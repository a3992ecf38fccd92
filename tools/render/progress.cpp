// Drawing the progress bar: a line redrawn in place, at most ten times a second.
#include "render/progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/terminal.h"

namespace render {
namespace {

// Short renders finish before a bar would be any use.
constexpr std::chrono::milliseconds firstDrawAfter{500};
constexpr std::chrono::milliseconds redrawEvery{100};
constexpr int barWidth = 30;

}  // namespace

Progress::Progress(bool enabled, std::int64_t inputFrames, double sampleRate)
    : enabled(enabled), inputFrames(inputFrames), sampleRate(sampleRate) {}

// Counts from construction, where started is initialised, and works for a disabled bar too.
double Progress::elapsedSeconds() const {
    return std::chrono::duration<double>(Clock::now() - started).count();
}

void Progress::update(std::int64_t inputDone, std::int64_t tailDone) {
    if (!enabled) return;
    const Clock::time_point now = Clock::now();
    // Until a line is on screen only the 500 ms wait applies; after that, calls less than 100 ms
    // after the last draw return early, so the render loop can call this at every block.
    if (now - started < firstDrawAfter || (status.drawn() && now - lastDrawn < redrawEvery)) {
        return;
    }
    lastDrawn = now;

    const double inputSeconds = static_cast<double>(inputDone) / sampleRate;
    char line[160];
    // A share needs a known length and an input still running; otherwise only seconds are shown.
    if (tailDone > 0 || inputFrames <= 0) {
        const double tailSeconds = static_cast<double>(tailDone) / sampleRate;
        if (tailDone > 0) {
            std::snprintf(line, sizeof line, "input %.1f s done, ringing out %.1f s", inputSeconds,
                          tailSeconds);
        } else {
            std::snprintf(line, sizeof line, "input %.1f s", inputSeconds);
        }
    } else {
        // Capped because an input may run past its stated length: a share above 1 would make
        // barWidth - filled negative, which as a string length is enormous. At 44100 Hz, 66150 of
        // 132300 frames give 0.5, 15 of 30 cells and "50%  1.5 of 3.0 s".
        const double share = std::min(1.0, static_cast<double>(inputDone) / inputFrames);
        const int filled = static_cast<int>(share * barWidth);
        const std::string bar = std::string(filled, '#') + std::string(barWidth - filled, '-');
        std::snprintf(line, sizeof line, "[%s] %3d%%  %.1f of %.1f s", bar.c_str(),
                      static_cast<int>(share * 100.0), inputSeconds,
                      static_cast<double>(inputFrames) / sampleRate);
    }
    status.draw(line);
}

// The destructor calls this again after an explicit call.
void Progress::finish() { status.clear(); }

}  // namespace render
