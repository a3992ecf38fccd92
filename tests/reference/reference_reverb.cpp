// The reverb written out step by step, in the order its operations are defined.
#include "reference_reverb.h"

#include <cmath>
#include <cstdlib>

namespace reference {
namespace {

// Ring lengths in engine steps. Positions run from 0 to length - 1 and advance between the write
// and the read, so a sample comes out length - 1 steps later: cell 16, with 150, delays by 149.
const int gridRing[26] = {0,  // cells count from 1
                          858, 1434, 1598, 1790, 1988, 374, 884, 1472, 1602, 1974, 192, 398, 942,
                          1484, 1664, 150, 228, 594, 1062, 1550, 138, 168, 314, 642, 1154};

// Stage s and slot j count from 1. Left: stage = row, slot = column.
// Right: stage s is column 6 - s, slot = row.
int leftCellOf(int s, int j) { return 5 * (s - 1) + j; }
// Both orders visit the same 25 cells in a different sequence. Stage 1 on the left is cells 1 to
// 5; on the right it is cells 5, 10, 15, 20 and 25.
int rightCellOf(int s, int j) { return 5 * (j - 1) + (6 - s); }

// y_k = 3 x_k - 2 (the other four, added in increasing index order).
void mixFive(const double x[5], double y[5]) {
    // The input 1, 0, 0, 0, 0 gives 3, -2, -2, -2, -2. The sum of squares grows from 1 to 25, so
    // one mix scales the level by 5. x and y must not overlap, since x is still read after y[0] is
    // written.
    for (int k = 0; k < 5; ++k) {
        double others = 0.0;
        bool first = true;
        for (int i = 0; i < 5; ++i) {
            if (i == k) continue;
            if (first) {
                others = x[i];
                first = false;
            } else {
                others = others + x[i];
            }
        }
        y[k] = 3.0 * x[k] - 2.0 * others;
    }
}

double sumFive(const double x[5]) {
    double s = x[0];
    for (int i = 1; i < 5; ++i) s = s + x[i];
    return s;
}

// A nonzero state never becomes 0, while 0 would stay 0 for good, so the seed has to be nonzero.
// As an example, 1 becomes 270369.
std::uint32_t xorshift(std::uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

float readClamped(float value, float fallback) {
    if (std::isnan(value)) return fallback;
    if (value < 0.0f) return 0.0f;
    if (value > 1.0f) return 1.0f;
    return value;
}

std::uint32_t drawOneSeed() {
    std::uint32_t state;
    do {
        // Unsigned negation wraps: 1 from rand() becomes 4294967295, while 0 stays 0 and is drawn
        // again.
        state = 0u - static_cast<std::uint32_t>(std::rand());
    } while (state < 16386u);
    return state;
}

}  // namespace

void ReferenceReverb::drawSeeds(std::uint32_t& ditherLeft, std::uint32_t& ditherRight) {
    ditherLeft = drawOneSeed();
    ditherRight = drawOneSeed();
}

ReferenceReverb::ReferenceReverb(std::uint32_t ditherLeft, std::uint32_t ditherRight)
    : predelayL(15005, 0.0),
      predelayR(15005, 0.0),
      firL(32768, 0.0),
      firR(32768, 0.0),
      ditherL(ditherLeft),
      ditherR(ditherRight) {
    for (int net = 0; net < 4; ++net)
        for (int cell = 1; cell <= 25; ++cell) line[net][cell - 1].assign(gridRing[cell] + 4, 0.0);
    for (int i = 0; i < 25; ++i) {
        gridPosL[i] = 1;
        gridPosR[i] = 1;
    }
}

void ReferenceReverb::beginCall() {
    float rate = sampleRate;
    if (!(rate > 0.0f) || !std::isfinite(rate)) rate = 44100.0f;
    const float pRegen = readClamped(regen, 0.5f);
    const float pDerez = readClamped(derezParam, 1.0f);
    const float pFilter = readClamped(filter, 0.5f);
    const float pEarly = readClamped(earlyRFParam, 0.5f);
    const float pPredlay = readClamped(predlay, 0.0f);
    const float pDryWet = readClamped(dryWet, 0.5f);

    rateScale = static_cast<double>(rate) * 2.2675736961451248e-05;
    regenAmount = (1.0 - std::pow(1.0 - static_cast<double>(pRegen), 3.0)) * 0.000321;
    feedbackMagnitude = 0.0;
    derezInteger = static_cast<double>(pDerez) > 0.9999;
    // Must come before derez is replaced, because runFrame ramps from this old value to the new
    // one over the call.
    derezPrev = derez;
    const double x = static_cast<double>(pDerez) / rateScale;
    if (derezInteger) {
        const double framesPerStep = 1.0 / x;
        if (framesPerStep >= 2147483648.0) {
            derez = 1.0 / framesPerStep;  // no 32-bit count; far below the floor either way
        } else {
            // Keeps whole frames only: at 96000, 2.18 becomes 2 and derez 0.5. At 22050 the count
            // truncates to 0, which cannot be divided by, hence 1.0.
            const std::int32_t whole = static_cast<std::int32_t>(framesPerStep);
            derez = whole == 0 ? 1.0 : 1.0 / static_cast<double>(whole);
        }
    } else {
        // At 44100 the power is about 1 and the divisor 2, so a parameter of 0.5 gives a derez of
        // 0.25, one engine step in four frames.
        const double exponent = 0.5 - (rateScale - 1.0) * 0.0375;
        const double power = std::pow(rateScale, exponent);
        const double divisor = 2.0 / power;
        derez = x / divisor;
    }
    // With derez at most 1.0, a frame moves the clock by no more than one step, so a single
    // engineStep is enough to bring the position back to between 0 and 1.
    if (derez < 0.0005) derez = 0.0005;
    if (derez > 1.0) derez = 1.0;

    filterWidth = static_cast<double>(pFilter) * 1.5707963267948966;
    // Parameters below about 0.318 all end at this floor, which also keeps t below from being zero
    // away from the centre tap.
    if (0.5 > filterWidth) filterWidth = 0.5;
    filterActive = pFilter < 1.0f;
    earlyRF = static_cast<double>(pEarly);
    const float predelayFloat = pPredlay * 15000.0f;
    predelaySteps = static_cast<std::int32_t>(static_cast<double>(predelayFloat) * derez);
    wet = static_cast<double>(pDryWet);

    for (int k = 1; k <= 71; ++k) {
        if (k == 36) {
            sincKernel[k] = 1.0;
        } else {
            const double t = static_cast<double>(k - 36) * filterWidth;
            sincKernel[k] = std::sin(t) / t;
        }
    }
    dry = 1.0 - wet;  // unused when the call has no frames
}

ReferenceReverb::FrameOut ReferenceReverb::runFrame(double rawL, double rawR, std::int32_t n,
                                                    std::int32_t k) {
    // The dry path keeps what was sent; the reverb never takes in a value that is
    // not finite or lies beyond the float range.
    double inputL = rawL, inputR = rawR;
    double feedL = rawL, feedR = rawR;
    const auto unusable = [](double x) { return !(std::fabs(x) <= 3.4028234663852886e38); };
    if (unusable(rawL)) {
        feedL = static_cast<double>(ditherL) * 1.18e-17;
    } else if (std::fabs(rawL) < 1.18e-23) {
        // Near silence, zero included, both paths get the dither state scaled to at most about
        // 5.1e-8. For an unusable value only the reverb's feed is replaced.
        inputL = static_cast<double>(ditherL) * 1.18e-17;
        feedL = inputL;
    }
    if (unusable(rawR)) {
        feedR = static_cast<double>(ditherR) * 1.18e-17;
    } else if (std::fabs(rawR) < 1.18e-23) {
        inputR = static_cast<double>(ditherR) * 1.18e-17;
        feedR = inputR;
    }

    // With n = 4, r runs 0.75, 0.5, 0.25, 0, so the last frame uses the new derez in full.
    const std::int32_t remaining = n - 1 - k;
    const double r = static_cast<double>(remaining) / static_cast<double>(n);
    const double derezUsed = (1.0 - r) * derez + derezPrev * r;

    derezAccumL = (lastInputL + feedL) * derezUsed + derezAccumL;
    lastInputL = feedL;
    derezPosition = derezPosition + derezUsed;
    derezAccumR = (lastInputR + feedR) * derezUsed + derezAccumR;
    lastInputR = feedR;

    if (derezPosition > 1.0) engineStep();

    // Blends the last three engine outputs: u = 0 gives oldest + middle, u = 1 gives middle +
    // newest. The history shift in engineStep turns the second into the first, so the curve does
    // not jump at a step. A steady value h comes out as 2h.
    const double u = derezPosition;
    const double w = 1.0 - u;
    const double sL = ((w * histOldestL + u * histMiddleL) * w + histMiddleL) +
                      (u * histNewestL + w * histMiddleL) * u;
    const double sR = ((w * histOldestR + u * histMiddleR) * w + histMiddleR) +
                      (u * histNewestR + w * histMiddleR) * u;
    FrameOut out;
    out.left = sL * 0.125 * wet + dry * inputL;
    out.right = sR * 0.125 * wet + dry * inputR;
    return out;
}

// The order of the blocks sets the delays: the main networks take in early output and feedback
// left by earlier steps. In integer mode the clock restarts at 0 and must pass 1.0, so a steady
// derez of 0.5 reads 0, 0.5, 1.0 and then steps, once in three frames.
void ReferenceReverb::engineStep() {
    // a: clock reset
    if (derezInteger)
        derezPosition = 0.0;
    else
        derezPosition = derezPosition - 1.0;

    // b: predelay
    predelayL[predelayPos] = derezAccumL;
    predelayR[predelayPos] = derezAccumR;
    // Advancing before the read returns the oldest value, stored predelaySteps steps ago. With 0
    // steps the position settles at 0 and the value just stored comes straight back.
    predelayPos = predelayPos + 1;
    if (predelayPos > predelaySteps) predelayPos = 0;
    derezAccumL = predelayL[predelayPos];
    derezAccumR = predelayR[predelayPos];

    // c: early input, stage 1 of both early networks
    for (int j = 1; j <= 5; ++j) {
        const int cl = leftCellOf(1, j);
        const int cr = rightCellOf(1, j);
        line[0][cl - 1][gridPosL[cl - 1]] = derezAccumL;
        line[1][cr - 1][gridPosR[cr - 1]] = derezAccumR;
    }

    // d: lowpass of the previous step's early output
    if (firPos < 0 || firPos > 32767) firPos = 32767;
    // firPos moves down, so firPos + k holds the value stored k steps ago. The taps start at k =
    // 1, so what is stored here is first heard in the next step.
    firL[firPos] = earlyOutL;
    firR[firPos] = earlyOutR;
    double filteredL = 0.0, filteredR = 0.0;
    for (int k = 1; k <= 71; ++k) {
        filteredL = filteredL + sincKernel[k] * firL[(firPos + k) % 32768];
        filteredR = filteredR + sincKernel[k] * firR[(firPos + k) % 32768];
    }
    filteredL = filteredL * 0.25 * std::sqrt(filterWidth);
    filteredR = filteredR * 0.25 * std::sqrt(filterWidth);
    firPos = firPos - 1;

    // e: limited regeneration gain
    double regenGain = std::fmax(
        regenAmount -
            ((std::fabs(filteredL) + feedbackMagnitude * 0.00001) + std::fabs(filteredR)) * 0.00003,
        0.0);
    // With the filter active, the feedback of two steps is added below, and half the gain makes
    // that their average. Otherwise the older one is cleared and the newer enters at full gain.
    if (filterActive) {
        regenGain = regenGain * 0.5;
    } else {
        for (int i = 0; i < 5; ++i) {
            prevFeedbackL[i] = 0.0;
            prevFeedbackR[i] = 0.0;
        }
    }

    // f: main input, stage 1 of both main networks
    for (int i = 0; i < 5; ++i) {
        // Five mixes on the way round the loop scale by 3125; the largest regenAmount, 0.000321,
        // brings that back to about 1.003 before limiting.
        const double inL = (prevFeedbackL[i] + feedbackL[i]) * regenGain + filteredL;
        const double inR = (prevFeedbackR[i] + feedbackR[i]) * regenGain + filteredR;
        const int cl = leftCellOf(1, i + 1);
        const int cr = rightCellOf(1, i + 1);
        line[2][cl - 1][gridPosL[cl - 1]] = inL;
        line[3][cr - 1][gridPosR[cr - 1]] = inR;
    }
    for (int i = 0; i < 5; ++i) {
        prevFeedbackL[i] = feedbackL[i];
        prevFeedbackR[i] = feedbackR[i];
    }

    // g, h: five stages of all four networks
    for (int s = 1; s <= 5; ++s) {
        // A stage advances before it is read, and its mix is written into the next stage before
        // that one advances. Changing this order would change the delay of the cells.
        for (int j = 1; j <= 5; ++j) {
            const int c = leftCellOf(s, j);
            std::int32_t p = gridPosL[c - 1] + 1;
            if (p < 0 || p > gridRing[c] - 1) p = 0;
            gridPosL[c - 1] = p;
        }
        for (int j = 1; j <= 5; ++j) {
            const int c = rightCellOf(s, j);
            std::int32_t p = gridPosR[c - 1] + 1;
            if (p < 0 || p > gridRing[c] - 1) p = 0;
            gridPosR[c - 1] = p;
        }
        double reads[4][5];
        for (int j = 1; j <= 5; ++j) {
            const int cl = leftCellOf(s, j);
            const int cr = rightCellOf(s, j);
            reads[0][j - 1] = line[0][cl - 1][gridPosL[cl - 1]];
            reads[1][j - 1] = line[1][cr - 1][gridPosR[cr - 1]];
            reads[2][j - 1] = line[2][cl - 1][gridPosL[cl - 1]];
            reads[3][j - 1] = line[3][cr - 1][gridPosR[cr - 1]];
        }
        if (s < 5) {
            for (int net = 0; net < 4; ++net) {
                double mixed[5];
                mixFive(reads[net], mixed);
                const bool left = net == 0 || net == 2;
                for (int j = 1; j <= 5; ++j) {
                    const int c = left ? leftCellOf(s + 1, j) : rightCellOf(s + 1, j);
                    const std::int32_t p = left ? gridPosL[c - 1] : gridPosR[c - 1];
                    line[net][c - 1][p] = mixed[j - 1];
                }
            }
        } else {
            // Four mixes scale by 625, and 0.0008 brings that to 0.5. The main taps stay unscaled,
            // as regenGain scales them on their return.
            earlyOutL = 0.0008 * sumFive(reads[0]);
            earlyOutR = 0.0008 * sumFive(reads[1]);
            for (int i = 0; i < 5; ++i) {
                mainTapL[i] = reads[2][i];
                mainTapR[i] = reads[3][i];
            }
        }
    }

    // i: new feedback, element 0 crossing between the channels
    double a[5], b[5];
    mixFive(mainTapL, a);
    mixFive(mainTapR, b);
    feedbackL[0] = b[0];
    feedbackR[0] = a[0];
    for (int i = 1; i < 5; ++i) {
        feedbackL[i] = a[i];
        feedbackR[i] = b[i];
    }
    double magnitude = 0.0;
    for (int i = 0; i < 5; ++i) magnitude = magnitude + std::fabs(feedbackL[i]);
    for (int i = 0; i < 5; ++i) magnitude = magnitude + std::fabs(feedbackR[i]);
    feedbackMagnitude = magnitude;

    // j: history
    histOldestL = histMiddleL;
    histMiddleL = histNewestL;
    histNewestL = sumFive(mainTapL) * 0.0008 + earlyOutL * earlyRF;
    histOldestR = histMiddleR;
    histMiddleR = histNewestR;
    histNewestR = sumFive(mainTapR) * 0.0008 + earlyOutR * earlyRF;

    // k: integrators start afresh
    derezAccumL = 0.0;
    derezAccumR = 0.0;
}

void ReferenceReverb::processFloat(const float* inL, const float* inR, float* outL, float* outR,
                                   std::int32_t n) {
    beginCall();
    if (n <= 0) return;
    for (std::int32_t k = 0; k < n; ++k) {
        // Both inputs of a frame are read before its outputs are written, so the output may go to
        // the input buffers.
        const double rawL = static_cast<double>(inL[k]);
        const double rawR = static_cast<double>(inR[k]);
        const FrameOut out = runFrame(rawL, rawR, n, k);

        int eL = 0, eR = 0;
        std::frexp(static_cast<float>(out.left), &eL);
        // The noise follows the output's exponent: for 0.5 that is 0 and the noise reaches about
        // 5.4e-8, just under the float spacing of 5.96e-8 there. It is added before the rounding
        // to float.
        ditherL = xorshift(ditherL);
        const double noiseL =
            std::ldexp(1.0, eL + 62) * ((static_cast<double>(ditherL) - 2147483647.0) * 5.5e-36);
        outL[k] = static_cast<float>(out.left + noiseL);

        std::frexp(static_cast<float>(out.right), &eR);
        ditherR = xorshift(ditherR);
        const double noiseR =
            std::ldexp(1.0, eR + 62) * ((static_cast<double>(ditherR) - 2147483647.0) * 5.5e-36);
        outR[k] = static_cast<float>(out.right + noiseR);
    }
}

void ReferenceReverb::processDouble(const double* inL, const double* inR, double* outL,
                                    double* outR, std::int32_t n) {
    beginCall();
    if (n <= 0) return;
    for (std::int32_t k = 0; k < n; ++k) {
        const FrameOut out = runFrame(inL[k], inR[k], n, k);
        // No noise is added to doubles, but the states still advance once a frame, as in
        // processFloat, and runFrame draws on them for near-silent input.
        ditherL = xorshift(ditherL);
        ditherR = xorshift(ditherR);
        outL[k] = out.left;
        outR[k] = out.right;
    }
}

}  // namespace reference
