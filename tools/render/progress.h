// The progress bar on standard error, for renders long enough to want one.
#pragma once

#include <chrono>
#include <cstdint>

#include "base/terminal.h"

namespace render {

class Progress {
public:
    // `inputFrames` is the input's length, or 0 or less when unknown.
    Progress(bool enabled, std::int64_t inputFrames, double sampleRate);
    ~Progress() { finish(); }  // a message after a failure gets a line of its own
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(std::int64_t inputDone, std::int64_t tailDone);
    void finish();  // clears the bar, if one was drawn
    double elapsedSeconds() const;

private:
    using Clock = std::chrono::steady_clock;

    bool enabled;
    std::int64_t inputFrames;
    double sampleRate;
    Clock::time_point started = Clock::now();
    Clock::time_point lastDrawn{};
    StatusLine status;  // the bar's line
};

}  // namespace render
