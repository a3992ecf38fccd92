// Feeding the plug-in and keeping what it returns; the automatic tail holds
// quiet frames back until it knows whether the sound comes back.
#include "renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "failure.h"
#include "platform.h"

namespace render {
namespace {

constexpr double quietSeconds = 1.0;
constexpr double longestAutomaticTailSeconds = 30.0;

// Passes tail frames on to the writer. An automatic tail holds back each run of
// quiet frames: written when the sound returns, dropped once the run has lasted
// the quiet window. The window opens only once the output has risen above the
// quiet level after the input's end: a reverb's first echo may come seconds
// after the input stops (a long predelay at a low sample rate), and the silence
// before it is not its end. A tail that never rises is left off whole.
template <typename Sample>
class TailKeeper {
public:
    TailKeeper(SoundWriter& writer, const TailRule& rule) : writer(writer), rule(rule) {}

    // True when the tail has died away and rendering can stop.
    bool take(const Sample* left, const Sample* right, int frames) {
        if (rule.fixedFrames) {
            pass(left, right, frames);
            return false;
        }
        int kept = 0;  // frames before it end on a loud one, and are written
        bool diedAway = false;
        for (int k = 0; k < frames; ++k) {
            if (loud(left[k], right[k])) {
                sounded = true;
                quietRun = 0;
                kept = k + 1;
            } else if (sounded && ++quietRun >= rule.quietFrames) {
                diedAway = true;
                break;
            }
        }
        if (kept > 0) {
            releaseHeld();
            pass(left, right, kept);
        }
        if (diedAway) {
            dropHeld();
            return true;
        }
        heldL.insert(heldL.end(), left + kept, left + frames);
        heldR.insert(heldR.end(), right + kept, right + frames);
        return false;
    }

    // At the longest tail: the quiet frames held since the sound last rose are
    // part of the output, unless it never rose at all.
    void finish() {
        if (sounded) {
            releaseHeld();
        } else {
            dropHeld();
        }
    }
    std::int64_t framesWritten() const { return written; }

private:
    bool loud(Sample l, Sample r) const {
        // A NaN counts as loud: it must not pass for a tail that has died away.
        return !(std::fabs(l) < rule.quietLevel && std::fabs(r) < rule.quietLevel);
    }
    void pass(const Sample* left, const Sample* right, int frames) {
        writer.write(left, right, frames);
        written += frames;
    }
    void releaseHeld() {
        if (heldL.empty()) return;
        pass(heldL.data(), heldR.data(), static_cast<int>(heldL.size()));
        dropHeld();
    }
    void dropHeld() {
        heldL.clear();
        heldR.clear();
    }

    SoundWriter& writer;
    const TailRule& rule;
    bool sounded = false;        // the output has risen above the quiet level since the input ended
    std::int64_t quietRun = 0;   // quiet frames since it last did
    std::vector<Sample> heldL, heldR;
    std::int64_t written = 0;
};

template <typename Sample>
RenderTotals renderBlocks(PluginSession& plugin, Source& source, SoundWriter& writer,
                          std::int32_t blockSize, const TailRule& tail, Progress& progress) {
    std::vector<Sample> inL(blockSize), inR(blockSize), outL(blockSize), outR(blockSize);
    // A fresh instance ramps its clock up over its first block, which would soften
    // the opening of the input (and swallow most of an impulse): one block of
    // silence first, not written, as a host's pre-roll does.
    plugin.process(inL.data(), inR.data(), outL.data(), outR.data(), blockSize);
    TailKeeper<Sample> keeper(writer, tail);
    const std::int64_t tailLimit = tail.fixedFrames ? *tail.fixedFrames : tail.longestFrames;
    RenderTotals totals;
    std::int64_t tailRendered = 0;
    bool inputEnded = false;
    for (;;) {
        if (interruptRequested()) throw Failure("interrupted; nothing written");
        int fromInput = 0;
        if (!inputEnded) {
            fromInput = source.read(inL.data(), inR.data(), blockSize);
            inputEnded = fromInput < blockSize;
        }
        int fromTail = 0;
        if (inputEnded) {
            fromTail = static_cast<int>(
                std::min<std::int64_t>(blockSize - fromInput, tailLimit - tailRendered));
        }
        const int frames = fromInput + fromTail;
        if (frames == 0) break;
        std::fill(inL.begin() + fromInput, inL.begin() + frames, Sample(0));
        std::fill(inR.begin() + fromInput, inR.begin() + frames, Sample(0));

        plugin.process(inL.data(), inR.data(), outL.data(), outR.data(), frames);

        writer.write(outL.data(), outR.data(), fromInput);
        totals.inputFrames += fromInput;
        tailRendered += fromTail;
        const bool diedAway =
            fromTail > 0 && keeper.take(outL.data() + fromInput, outR.data() + fromInput, fromTail);
        progress.update(totals.inputFrames, tailRendered);
        if (diedAway) break;
    }
    keeper.finish();
    totals.tailFrames = keeper.framesWritten();
    return totals;
}

}  // namespace

template <typename Sample>
int ImpulseSource::give(Sample* left, Sample* right, int frames) {
    if (given || frames < 1) return 0;
    given = true;
    left[0] = Sample(1);
    right[0] = Sample(1);
    return 1;
}

int FileSource::read(float* left, float* right, int frames) {
    return reader.read(left, right, frames);
}
int FileSource::read(double* left, double* right, int frames) {
    return reader.read(left, right, frames);
}

int ImpulseSource::read(float* left, float* right, int frames) { return give(left, right, frames); }
int ImpulseSource::read(double* left, double* right, int frames) {
    return give(left, right, frames);
}

TailRule TailRule::fixed(double seconds, double sampleRate) {
    TailRule rule;
    rule.fixedFrames = std::llround(seconds * sampleRate);
    return rule;
}

TailRule TailRule::untilQuiet(double sampleRate) {
    TailRule rule;
    rule.quietFrames = std::max<std::int64_t>(1, std::llround(quietSeconds * sampleRate));
    rule.longestFrames = std::llround(longestAutomaticTailSeconds * sampleRate);
    return rule;
}

RenderTotals renderThrough(PluginSession& plugin, Source& source, SoundWriter& writer,
                           Precision precision, std::int32_t blockSize, const TailRule& tail,
                           Progress& progress) {
    if (precision == Precision::float64) {
        return renderBlocks<double>(plugin, source, writer, blockSize, tail, progress);
    }
    return renderBlocks<float>(plugin, source, writer, blockSize, tail, progress);
}

}  // namespace render
