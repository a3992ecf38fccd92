// Feeding the plug-in and keeping what it returns; the automatic tail holds
// quiet frames back until it knows whether the sound comes back.
#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/failure.h"
#include "render/signals.h"

namespace render {
namespace {

constexpr double quietSeconds = 1.0;
constexpr double longestAutomaticTailSeconds = 30.0;

// Passes tail frames on to the writer. An automatic tail holds back each run of
// quiet frames: written when the sound returns, dropped once the run has lasted
// the quiet window. The window opens only once the output has risen above the
// quiet level after the input's end: a reverb's first echo may come seconds
// after the input stops (a long predelay at a low sample rate), and the silence
// before it is not its end. A tail that never rises is left off whole. What it
// holds is at most the longest automatic tail: 30 s of stereo, 21 MB of 64-bit
// samples at 44.1 kHz, 480 MB at the highest rate the tool takes (1 MHz).
template <typename Sample>
class TailKeeper {
public:
    TailKeeper(SoundWriter<Sample>& writer, const TailRule& rule) : writer(writer), rule(rule) {}

    // True when the tail has died away and rendering can stop.
    bool take(const Sample* left, const Sample* right, int frames) {
        if (rule.fixedFrames) {
            pass(left, right, frames);
            return false;
        }
        // The quiet run at frame k is k - lastLoud, lastLoud counted from this
        // block's start (before it, for a run carried over from earlier blocks).
        bool rose = sounded;
        std::int64_t lastLoud = -1 - quietRun;
        bool diedAway = false;
        for (int k = 0; k < frames; ++k) {
            if (loud(left[k], right[k])) {
                rose = true;
                lastLoud = k;
            } else if (rose && k - lastLoud >= rule.quietFrames) {
                diedAway = true;
                break;
            }
        }
        sounded = rose;
        if (sounded) quietRun = frames - 1 - lastLoud;
        const int kept = lastLoud >= 0 ? static_cast<int>(lastLoud) + 1 : 0;  // ends on a loud frame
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

    // Quiet frames wait here to be written or dropped: what comes after them
    // must wait too.
    bool holding() const { return !heldL.empty(); }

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

    SoundWriter<Sample>& writer;
    const TailRule& rule;
    bool sounded = false;        // the output has risen above the quiet level since the input ended
    std::int64_t quietRun = 0;   // quiet frames since it last did
    std::vector<Sample> heldL, heldR;
    std::int64_t written = 0;
};

}  // namespace

template <typename Sample>
RenderTotals renderThrough(PluginSession& plugin, Source<Sample>& source,
                           SoundWriter<Sample>& writer, std::int32_t blockSize,
                           const TailRule& tail, Progress& progress) {
    // The plug-in reads the input where the source holds it and writes into
    // the output file's buffer. These buffers of the block's own are for the
    // rest: the pre-roll, the input's last frames and the tail's silence, and
    // output that must wait behind quiet frames the tail holds back.
    std::vector<Sample> inL(blockSize), inR(blockSize), outL(blockSize), outR(blockSize);
    const Channels<Sample> ownInput{inL.data(), inR.data()};
    const Channels<Sample> ownOutput{outL.data(), outR.data()};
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
        Channels<Sample> in = ownInput;
        int fromInput = 0;
        if (!inputEnded) {
            fromInput = source.read(in);
            inputEnded = fromInput < blockSize;
        }
        int fromTail = 0;
        if (inputEnded) {
            fromTail = static_cast<int>(
                std::min<std::int64_t>(blockSize - fromInput, tailLimit - tailRendered));
        }
        const int frames = fromInput + fromTail;
        if (frames == 0) break;
        if (fromTail > 0) {
            if (in.left != ownInput.left) {
                std::copy(in.left, in.left + fromInput, inL.begin());
                std::copy(in.right, in.right + fromInput, inR.begin());
                in = ownInput;
            }
            std::fill(inL.begin() + fromInput, inL.begin() + frames, Sample(0));
            std::fill(inR.begin() + fromInput, inR.begin() + frames, Sample(0));
        }
        const Channels<Sample> out =
            keeper.holding() ? ownOutput : writer.space(frames);

        plugin.process(in.left, in.right, out.left, out.right, frames);

        writer.write(out.left, out.right, fromInput);
        totals.inputFrames += fromInput;
        tailRendered += fromTail;
        const bool diedAway =
            fromTail > 0 && keeper.take(out.left + fromInput, out.right + fromInput, fromTail);
        progress.update(totals.inputFrames, tailRendered);
        if (diedAway) break;
    }
    keeper.finish();
    totals.tailFrames = keeper.framesWritten();
    return totals;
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

template RenderTotals renderThrough(PluginSession&, Source<float>&, SoundWriter<float>&,
                                    std::int32_t, const TailRule&, Progress&);
template RenderTotals renderThrough(PluginSession&, Source<double>&, SoundWriter<double>&,
                                    std::int32_t, const TailRule&, Progress&);

}  // namespace render
