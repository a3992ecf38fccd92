// One band's decay. Lundeby's iteration finds where the decay sinks into the
// noise (the truncation point) and how loud that noise is; Schroeder's
// backward integration runs from there, the noise taken off and the energy
// the decay would still have had past the cut made up from its late slope.
// The fits count only where their stretch ends well above that floor.
#include "analysis/band_decay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace render {
namespace {

constexpr double initialIntervalSeconds = 0.010;  // Lundeby's first averaging step
constexpr std::size_t noiseTailFraction = 10;     // the noise is first taken from the last tenth
// Below this the band's decay cannot be told from its noise at all.
constexpr double leastRangeDb = 20.0;
// The late slope is fitted from 30 dB above the noise down to 10 dB above it:
// far enough above that the noise does not bend it, long enough to be sure of.
constexpr double lateFitTopDb = 30.0;
constexpr double lateFitBottomDb = 10.0;
// The noise is measured from where the decay has fallen 10 dB below it, when
// the file goes on that long.
constexpr double noiseAfterCrossingDb = 10.0;
// The share of its energy the stretch past the crossing may lose from its
// first half to its second and still be noise: 3 dB.
constexpr double stillDecaying = 0.5;
constexpr double intervalsPer10Db = 5;  // the averaging step once the slope is known
constexpr int lundebyRounds = 5;
// A fit's stretch must end this far above the floor to be trusted.
constexpr double rangeMarginDb = 10.0;
// A decay is one straight line where ξ stays within 10 per mille and T30 is
// at most 10 per cent longer than T20. T30 shorter than T20 means a curve that
// sags, as over-subtracted noise or a cut makes it; within 5 per cent it is the
// scatter of the two fits over one decay, which a straight band's noise alone
// gives.
constexpr double straightLimitPerMille = 10.0;
constexpr double curvatureLimitPercent = 10.0;
constexpr double sagLimitPercent = -5.0;
// A band filter run forward bends decays shorter than 16 / bandwidth seconds.
constexpr double filterDecayProduct = 16.0;

double toDb(double power) { return power > 0.0 ? 10.0 * std::log10(power) : -HUGE_VAL; }

double meanOf(const std::vector<double>& energy, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += energy[i];
    return to > from ? sum / static_cast<double>(to - from) : 0.0;
}

// The energy averaged over steps of `interval` frames, in dB, each step's
// time at its middle.
struct Envelope {
    std::size_t interval;
    double rate;
    std::vector<double> db;
    double time(std::size_t block) const { return (block + 0.5) * interval / rate; }
    std::size_t loudest() const {
        return static_cast<std::size_t>(std::max_element(db.begin(), db.end()) - db.begin());
    }
    // Just past the last block from `from` on at or above `level`: a narrow
    // band's level dips and swells about its decay, and a dip is no end of it.
    std::size_t endAbove(std::size_t from, double level) const {
        std::size_t end = from;
        for (std::size_t i = from; i < db.size(); ++i) {
            if (db[i] >= level) end = i + 1;
        }
        return end;
    }
};

Envelope envelopeOf(const std::vector<double>& energy, std::size_t interval, double rate) {
    Envelope e{interval, rate, {}};
    for (std::size_t i = 0; i + interval <= energy.size(); i += interval) {
        e.db.push_back(toDb(meanOf(energy, i, i + interval)));
    }
    return e;
}

// A level line, a + b t in dB with t in seconds.
struct Line {
    double a = 0.0, b = 0.0;
    double crossing(double db) const { return (db - a) / b; }
};

Line regression(const Envelope& e, std::size_t begin, std::size_t end) {
    double meanT = 0.0, meanDb = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        meanT += e.time(i);
        meanDb += e.db[i];
    }
    meanT /= static_cast<double>(end - begin);
    meanDb /= static_cast<double>(end - begin);
    double products = 0.0, squares = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        products += (e.time(i) - meanT) * (e.db[i] - meanDb);
        squares += (e.time(i) - meanT) * (e.time(i) - meanT);
    }
    const double b = products / squares;
    return {meanDb - b * meanT, b};
}

// Where the decay ends and what lies under it there.
struct DecayEnd {
    DecayFloor floor = DecayFloor::silence;
    double noise = 0.0;      // mean energy per frame of the floor
    double truncation = 0;   // seconds from the first arrival
    Line late;               // the late decay, for the make-up past the truncation
    double rangeDb = HUGE_VAL;
    std::string weakness;    // why nothing is measured, for DecayFloor::tooWeak
};

// The first line: from the loudest step to 10 dB above the noise of the last tenth.
bool firstLine(const Envelope& e, double noiseDb, DecayEnd& end) {
    const std::size_t peak = e.loudest();
    end.rangeDb = e.db[peak] - noiseDb;
    char text[160];
    if (end.rangeDb < leastRangeDb) {
        std::snprintf(text, sizeof text,
                      "the band stands only %.1f dB above the level of its last tenth, its noise "
                      "or a decay cut short (%.0f dB wanted)",
                      end.rangeDb, leastRangeDb);
        end.weakness = text;
        return false;
    }
    const std::size_t last = e.endAbove(peak, noiseDb + lateFitBottomDb);
    if (last < peak + 2) {
        end.weakness = "the band's decay is over within one 10 ms step";
        return false;
    }
    end.late = regression(e, peak, last);
    if (!(end.late.b < 0.0)) {
        end.weakness = "the band does not decay";
        return false;
    }
    return true;
}

// One round of Lundeby's iteration from the crossing `cross`: a finer step, the
// noise measured past the crossing, the late slope over 30 to 10 dB above it.
// False when the late part is too short to fit.
bool lundebyRound(const std::vector<double>& energy, double rate, double& cross, DecayEnd& end) {
    const double secondsPer10Db = 10.0 / -end.late.b;
    const std::size_t frames = energy.size();
    const auto interval = static_cast<std::size_t>(std::clamp(
        std::round(secondsPer10Db / intervalsPer10Db * rate), 1.0, double(frames / 4)));
    const Envelope e = envelopeOf(energy, interval, rate);
    const std::size_t tenth = frames - std::max<std::size_t>(1, frames / noiseTailFraction);
    const double noiseFrom = (cross + secondsPer10Db * noiseAfterCrossingDb / 10.0) * rate;
    const std::size_t from = std::min(tenth, static_cast<std::size_t>(std::max(0.0, noiseFrom)));
    end.noise = meanOf(energy, from, frames);
    // Noise holds its level; a stretch whose later half is 3 dB down is still
    // the decay, cut off by the file's end.
    const std::size_t half = from + (frames - from) / 2;
    const bool steady = meanOf(energy, half, frames) > stillDecaying * meanOf(energy, from, half);
    end.floor = noiseFrom < double(frames) && steady ? DecayFloor::noise : DecayFloor::fileEnd;
    const double noiseDb = toDb(end.noise);
    const std::size_t peak = e.loudest();
    std::size_t top = peak;
    while (top < e.db.size() && e.db[top] > noiseDb + lateFitTopDb) ++top;
    const std::size_t bottom = e.endAbove(top, noiseDb + lateFitBottomDb);
    if (bottom < top + 2) return false;
    const Line late = regression(e, top, bottom);
    if (!(late.b < 0.0)) return false;
    end.late = late;
    const double next = late.crossing(noiseDb);
    const bool settled = std::fabs(next - cross) < interval / rate;
    cross = next;
    return !settled;
}

DecayEnd findDecayEnd(const std::vector<double>& energy, double rate) {
    DecayEnd end;
    const std::size_t frames = energy.size();
    end.truncation = frames / rate;
    const std::size_t tenth = frames - std::max<std::size_t>(1, frames / noiseTailFraction);
    end.noise = meanOf(energy, tenth, frames);
    if (!(end.noise > 0.0)) {
        // Digital silence: the decay ends with the last frame that holds any.
        std::size_t last = frames;
        while (last > 0 && energy[last - 1] == 0.0) --last;
        end.truncation = last / rate;
        return end;
    }
    end.floor = DecayFloor::fileEnd;
    const Envelope e =
        envelopeOf(energy, std::max<std::size_t>(1, std::lround(initialIntervalSeconds * rate)), rate);
    if (e.db.empty() || !firstLine(e, toDb(end.noise), end)) {
        end.floor = DecayFloor::tooWeak;
        return end;
    }
    double cross = end.late.crossing(toDb(end.noise));
    for (int round = 0; round < lundebyRounds && lundebyRound(energy, rate, cross, end); ++round) {
    }
    end.rangeDb = e.db[e.loudest()] - toDb(end.noise);
    end.truncation = std::clamp(cross, 0.0, frames / rate);
    return end;
}

// Schroeder's backward integration up to the truncation point, in dB of the
// whole. A noise floor is taken off each frame (a file's own end level is
// decay, not noise, and stays); past the cut, the late line's energy to
// infinity is added. The floor's level on the curve comes back in `floorDb`.
std::vector<double> schroederCurve(const std::vector<double>& energy, double rate,
                                   const DecayEnd& end, double& floorDb) {
    const std::size_t cut = std::clamp<std::size_t>(std::lround(end.truncation * rate), 1, energy.size());
    double makeUp = 0.0;
    if (end.floor == DecayFloor::noise || end.floor == DecayFloor::fileEnd) {
        const double perFrame = std::pow(10.0, (end.late.a + end.late.b * end.truncation) / 10.0);
        makeUp = perFrame * rate / (-end.late.b * std::log(10.0) / 10.0);
    }
    const double taken = end.floor == DecayFloor::noise ? end.noise : 0.0;
    std::vector<double> remaining(cut);
    double sum = makeUp;
    for (std::size_t i = cut; i-- > 0;) {
        sum += energy[i] - taken;
        remaining[i] = sum;
    }
    const double total = remaining[0];
    floorDb = total > 0.0 && makeUp > 0.0 ? toDb(makeUp / total) : -HUGE_VAL;
    for (double& e : remaining) e = total > 0.0 && e > 0.0 ? toDb(e / total) : -HUGE_VAL;
    return remaining;
}

// What the floor is called where a fit meets it.
const char* floorName(DecayFloor floor) {
    switch (floor) {
        case DecayFloor::noise: return "the band's noise floor";
        case DecayFloor::fileEnd: return "the level where the file ends";
        default: return "the end of the response";
    }
}

// Least squares of level against time over the curve's stretch from fromDb to toDb.
DecayFit fitDecay(const std::vector<double>& curveDb, double rate, double fromDb, double toDb,
                  const BandDecay& band) {
    DecayFit fit;
    fit.fromDb = fromDb;
    fit.toDb = toDb;
    char text[200];
    const auto first = std::find_if(curveDb.begin(), curveDb.end(),
                                    [&](double db) { return db <= fromDb; });
    const auto end = std::find_if(first, curveDb.end(), [&](double db) { return db < toDb; });
    if (end == curveDb.end()) {
        std::snprintf(text, sizeof text, "the decay does not fall to %.0f dB before %s", toDb,
                      band.floor == DecayFloor::noise ? "it meets the noise" : "the response ends");
        fit.refusal = text;
        fit.brief = band.floor == DecayFloor::noise ? "meets the noise first" : "the file ends first";
        return fit;
    }
    if (end - first < 2) {
        std::snprintf(text, sizeof text, "the decay falls from %.0f to %.0f dB within one frame",
                      fromDb, toDb);
        fit.refusal = text;
        fit.brief = "falls at once";
        return fit;
    }
    // In sums about the stretch's middle, so that long stretches keep their precision.
    const std::size_t begin = static_cast<std::size_t>(first - curveDb.begin());
    const std::size_t count = static_cast<std::size_t>(end - first);
    const double middle = begin + (count - 1) / 2.0;
    double meanDb = 0.0;
    for (std::size_t i = begin; i < begin + count; ++i) meanDb += curveDb[i];
    meanDb /= static_cast<double>(count);
    double products = 0.0, squares = 0.0, spread = 0.0;
    for (std::size_t i = begin; i < begin + count; ++i) {
        const double t = static_cast<double>(i) - middle;
        products += t * (curveDb[i] - meanDb);
        squares += t * t;
        spread += (curveDb[i] - meanDb) * (curveDb[i] - meanDb);
    }
    const double slopePerFrame = products / squares;
    if (!(slopePerFrame < 0.0)) {
        fit.refusal = "the curve does not fall over the stretch";
        fit.brief = "does not fall";
        return fit;
    }
    fit.fromSeconds = begin / rate;
    fit.toSeconds = (begin + count - 1) / rate;
    fit.slopeDbPerSecond = slopePerFrame * rate;
    fit.interceptDb = meanDb - slopePerFrame * middle;
    fit.t60 = -60.0 / fit.slopeDbPerSecond;
    fit.nonLinearity = 1000.0 * (1.0 - products * products / (squares * spread));
    const double aboveFloor = toDb - band.floorDb;
    if (aboveFloor < rangeMarginDb) {
        std::snprintf(text, sizeof text, "its stretch ends %.1f dB above %s (%.0f dB wanted)",
                      aboveFloor, floorName(band.floor), rangeMarginDb);
        fit.refusal = text;
        std::snprintf(text, sizeof text, "ends %.0f dB above %s", aboveFloor,
                      band.floor == DecayFloor::noise ? "noise" : "file end");
        fit.brief = text;
        return fit;
    }
    fit.measured = true;
    return fit;
}

std::string brief(const char* pattern, double value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Why a band's measured figures are not one decay time.
void flagBand(BandDecay& band) {
    char text[200];
    for (const auto& [name, fit] : {std::pair{"T20", &band.t20}, std::pair{"T30", &band.t30}}) {
        if (fit->measured && fit->nonLinearity > straightLimitPerMille) {
            std::snprintf(text, sizeof text,
                          "not one straight line: xi %.0f per mille over the %s stretch (%.0f at most)",
                          fit->nonLinearity, name, straightLimitPerMille);
            band.flags.push_back({text, "not one line: xi " + brief("%.0f", fit->nonLinearity)});
        }
    }
    if (band.t20.measured && band.t30.measured) {
        band.curvature = 100.0 * (band.t30.t60 / band.t20.t60 - 1.0);
        if (*band.curvature > curvatureLimitPercent) {
            std::snprintf(text, sizeof text,
                          "curved: C %.1f %%, T30 that much longer than T20 (%.0f %% at most)",
                          *band.curvature, curvatureLimitPercent);
            band.flags.push_back({text, "curved: C " + brief("%.0f %%", *band.curvature)});
        } else if (*band.curvature < sagLimitPercent) {
            std::snprintf(text, sizeof text,
                          "sagging: C %.1f %%, T30 that much shorter than T20 (%.0f %% at most)",
                          *band.curvature, -sagLimitPercent);
            band.flags.push_back({text, "sags: C " + brief("%.0f %%", *band.curvature)});
        }
    }
    if (band.bandwidthHz <= 0.0) return;
    for (const auto& [name, fit] : {std::pair{"EDT", &band.edt}, std::pair{"T20", &band.t20},
                                    std::pair{"T30", &band.t30}}) {
        if (fit->measured && fit->t60 * band.bandwidthHz < filterDecayProduct) {
            std::snprintf(text, sizeof text,
                          "%s %.3f s is too short for the band's filter to follow "
                          "(bandwidth x time under %.0f)",
                          name, fit->t60, filterDecayProduct);
            band.flags.push_back({text, std::string(name) + " too short for the filter"});
        }
    }
}

}  // namespace

void measureDecay(BandDecay& band, const std::vector<double>& energy, double rate,
                  std::size_t step) {
    const DecayEnd end = findDecayEnd(energy, rate);
    band.floor = end.floor;
    band.rangeDb = end.rangeDb;
    band.truncationSeconds = end.truncation;
    const std::vector<double> curve = schroederCurve(energy, rate, end, band.floorDb);
    for (std::size_t i = 0; i < curve.size(); i += step) {
        band.curveDb.push_back(static_cast<float>(std::max(curve[i], -400.0)));
    }
    band.edt = fitDecay(curve, rate, 0.0, -10.0, band);
    band.t20 = fitDecay(curve, rate, -5.0, -25.0, band);
    band.t30 = fitDecay(curve, rate, -5.0, -35.0, band);
    if (end.floor == DecayFloor::tooWeak) {
        for (DecayFit* fit : {&band.edt, &band.t20, &band.t30}) {
            *fit = DecayFit{fit->fromDb, fit->toDb, false, end.weakness, "under 20 dB of decay"};
        }
        return;
    }
    flagBand(band);
}

}  // namespace render
