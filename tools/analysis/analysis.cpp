// Measuring an impulse response: octave bands split with FFTW, Schroeder's
// backward integration, and least-squares fits to the decay curves.
#include "analysis/analysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <new>

#include "base/failure.h"
#include "render/sound_file.h"

namespace render {
namespace {

// The first arrival: where the response first comes within 20 dB of its peak.
constexpr double arrivalBelowPeak = 0.1;
// Each band's edges roll off over a quarter of an octave, as cos and sin of
// one angle, so that neighbouring bands share the energy at the edge and
// together keep all of it.
constexpr double bandEdgeOctaves = 0.25;
constexpr double curveStepSeconds = 0.001;
constexpr double silentDb = -300.0;  // where a curve or envelope has no energy left
constexpr std::size_t noiseTailFraction = 10;  // the noise is measured in the last tenth
constexpr double smoothingSeconds = 0.010;     // the envelope's level is a 10 ms mean
// A fit's stretch must end this far above the noise floor to be trusted.
constexpr double noiseMarginDb = 10.0;

double toDb(double energyRatio) {
    return energyRatio > 0.0 ? std::max(silentDb, 10.0 * std::log10(energyRatio)) : silentDb;
}

// FFTW's buffers and plans, freed with FFTW.
struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
struct PlanDestroy {
    void operator()(fftw_plan_s* p) const { fftw_destroy_plan(p); }
};
using RealBuffer = std::unique_ptr<double[], FftwFree>;
using ComplexBuffer = std::unique_ptr<fftw_complex[], FftwFree>;
using Plan = std::unique_ptr<fftw_plan_s, PlanDestroy>;

// The two channels, split into octave bands by a zero-phase filter in the
// frequency domain. The transform is twice the response's length or more, so
// each band's ringing before and after the response stays out of it.
class BandSplitter {
public:
    BandSplitter(const std::vector<double>& left, const std::vector<double>& right,
                 double sampleRate)
        : frames(left.size()), rate(sampleRate) {
        while (size < 2 * frames) size *= 2;
        bins = size / 2 + 1;
        time.reset(static_cast<double*>(fftw_malloc(sizeof(double) * size)));
        filtered.reset(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * bins)));
        for (auto* channel : {&leftSpectrum, &rightSpectrum}) {
            channel->reset(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * bins)));
        }
        Plan forward(fftw_plan_dft_r2c_1d(static_cast<int>(size), time.get(), filtered.get(),
                                          FFTW_ESTIMATE));
        inverse.reset(fftw_plan_dft_c2r_1d(static_cast<int>(size), filtered.get(), time.get(),
                                           FFTW_ESTIMATE));
        transform(forward.get(), left, leftSpectrum.get());
        transform(forward.get(), right, rightSpectrum.get());
    }

    // The band's signal on each channel, as long as the response.
    void band(double centreHz, std::vector<double>& left, std::vector<double>& right) {
        std::vector<double> gains(bins);
        for (std::size_t k = 1; k < bins; ++k) {
            gains[k] = bandGain(std::log2(k * rate / size / centreHz));
        }
        filter(leftSpectrum.get(), gains, left);
        filter(rightSpectrum.get(), gains, right);
    }

private:
    // The amplitude at `octaves` from the band's centre: 1 inside, 0 outside,
    // falling as a quarter cosine across each edge.
    static double bandGain(double octaves) {
        const double fromEdge = (std::fabs(octaves) - (0.5 - bandEdgeOctaves / 2)) / bandEdgeOctaves;
        if (fromEdge <= 0.0) return 1.0;
        if (fromEdge >= 1.0) return 0.0;
        return std::cos(fromEdge * M_PI / 2);
    }

    void transform(fftw_plan plan, const std::vector<double>& signal, fftw_complex* spectrum) {
        std::copy(signal.begin(), signal.end(), time.get());
        std::fill(time.get() + frames, time.get() + size, 0.0);
        fftw_execute_dft_r2c(plan, time.get(), spectrum);
    }

    void filter(const fftw_complex* spectrum, const std::vector<double>& gains,
                std::vector<double>& out) {
        for (std::size_t k = 0; k < bins; ++k) {
            filtered[k][0] = spectrum[k][0] * gains[k];
            filtered[k][1] = spectrum[k][1] * gains[k];
        }
        fftw_execute(inverse.get());
        out.resize(frames);
        const double unscale = 1.0 / static_cast<double>(size);  // FFTW leaves its transforms unscaled
        for (std::size_t i = 0; i < frames; ++i) out[i] = time[i] * unscale;
    }

    std::size_t frames;
    double rate;
    std::size_t size = 1;
    std::size_t bins = 0;
    RealBuffer time;
    ComplexBuffer filtered, leftSpectrum, rightSpectrum;
    Plan inverse;
};

// The energy of both channels, frame by frame, from `start`.
std::vector<double> energyFrom(const std::vector<double>& left, const std::vector<double>& right,
                               std::size_t start) {
    std::vector<double> energy(left.size() - start);
    for (std::size_t i = start; i < left.size(); ++i) {
        energy[i - start] = left[i] * left[i] + right[i] * right[i];
    }
    return energy;
}

// The noise floor: the mean energy of the response's last tenth, where a
// response that has died away holds only noise (dither, hiss).
double noiseFloor(const std::vector<double>& energy) {
    const std::size_t count = std::max<std::size_t>(1, energy.size() / noiseTailFraction);
    double sum = 0.0;
    for (std::size_t i = energy.size() - count; i < energy.size(); ++i) sum += energy[i];
    return sum / static_cast<double>(count);
}

// How far the loudest stretch of `smoothing` frames stands above the noise, in dB.
double rangeAboveNoise(const std::vector<double>& energy, double noise, std::size_t smoothing) {
    double loudest = 0.0;
    for (std::size_t i = 0; i < energy.size(); i += smoothing) {
        const std::size_t end = std::min(energy.size(), i + smoothing);
        double sum = 0.0;
        for (std::size_t k = i; k < end; ++k) sum += energy[k];
        loudest = std::max(loudest, sum / static_cast<double>(end - i));
    }
    if (!(noise > 0.0)) return HUGE_VAL;
    return 10.0 * std::log10(loudest / noise);
}

// Schroeder's backward integration, with the noise floor taken off each frame
// so that the noise does not hold the curve up: each frame's value is the
// energy from it to the end, in dB of the whole.
std::vector<double> schroederCurve(const std::vector<double>& energy, double noise) {
    std::vector<double> remaining(energy.size());
    double sum = 0.0;
    for (std::size_t i = energy.size(); i-- > 0;) {
        sum += energy[i] - noise;
        remaining[i] = sum;
    }
    const double total = sum;
    for (double& e : remaining) e = toDb(total > 0.0 ? e / total : 0.0);
    return remaining;
}

DecayFit fitDecay(const std::vector<double>& curveDb, double rate, double fromDb, double toDb) {
    DecayFit fit;
    fit.fromDb = fromDb;
    fit.toDb = toDb;
    // The curve only falls, so the stretch is one run of frames.
    const auto first = std::find_if(curveDb.begin(), curveDb.end(),
                                    [&](double db) { return db <= fromDb; });
    const auto end =
        std::find_if(first, curveDb.end(), [&](double db) { return db < toDb; });
    if (end == curveDb.end() || end - first < 2) return fit;

    // Least squares of level against time, in sums about the stretch's middle
    // so that long stretches keep their precision.
    const std::size_t begin = static_cast<std::size_t>(first - curveDb.begin());
    const std::size_t count = static_cast<std::size_t>(end - first);
    const double middle = begin + (count - 1) / 2.0;
    double meanDb = 0.0;
    for (std::size_t i = begin; i < begin + count; ++i) meanDb += curveDb[i];
    meanDb /= static_cast<double>(count);
    double products = 0.0;
    double squares = 0.0;
    for (std::size_t i = begin; i < begin + count; ++i) {
        const double t = static_cast<double>(i) - middle;
        products += t * (curveDb[i] - meanDb);
        squares += t * t;
    }
    const double slopePerFrame = products / squares;
    if (!(slopePerFrame < 0.0)) return fit;
    fit.measured = true;
    fit.fromSeconds = begin / rate;
    fit.toSeconds = (begin + count - 1) / rate;
    fit.slopeDbPerSecond = slopePerFrame * rate;
    fit.interceptDb = meanDb - slopePerFrame * middle;
    fit.t60 = -60.0 / fit.slopeDbPerSecond;
    return fit;
}

BandDecay measureBand(std::string name, double centreHz, const std::vector<double>& left,
                      const std::vector<double>& right, std::size_t arrival, double rate,
                      std::size_t step) {
    BandDecay band;
    band.name = std::move(name);
    band.centreHz = centreHz;
    const std::vector<double> energy = energyFrom(left, right, arrival);
    const double noise = noiseFloor(energy);
    band.rangeDb = rangeAboveNoise(
        energy, noise, std::max<std::size_t>(1, static_cast<std::size_t>(rate * smoothingSeconds)));
    const std::vector<double> curve = schroederCurve(energy, noise);
    for (std::size_t i = 0; i < curve.size(); i += step) {
        band.curveDb.push_back(static_cast<float>(curve[i]));
    }
    // A fit counts only where its stretch ends well above the noise.
    const auto fit = [&](double fromDb, double toDb) {
        DecayFit f = fitDecay(curve, rate, fromDb, toDb);
        f.measured = f.measured && band.rangeDb >= -toDb + noiseMarginDb;
        return f;
    };
    band.edt = fit(0.0, -10.0);
    band.t20 = fit(-5.0, -25.0);
    band.t30 = fit(-5.0, -35.0);
    return band;
}

std::string bandName(double centreHz) {
    if (centreHz < 1000.0) return std::to_string(static_cast<int>(centreHz)) + " Hz";
    return std::to_string(static_cast<int>(centreHz / 1000.0)) + " kHz";
}

std::optional<double> correlation(const std::vector<double>& left,
                                  const std::vector<double>& right, std::size_t start) {
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (std::size_t i = start; i < left.size(); ++i) {
        lr += left[i] * right[i];
        ll += left[i] * left[i];
        rr += right[i] * right[i];
    }
    if (!(ll > 0.0 && rr > 0.0)) return std::nullopt;
    return lr / std::sqrt(ll * rr);
}

}  // namespace

ImpulseAnalysis analyzeImpulse(const std::vector<double>& left, const std::vector<double>& right,
                               double sampleRate, const std::string& source) {
    ImpulseAnalysis result;
    result.sampleRate = sampleRate;
    result.frames = static_cast<std::int64_t>(left.size());
    result.curveStep = curveStepSeconds;
    const std::size_t step =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(curveStepSeconds * sampleRate)));
    result.curveStep = step / sampleRate;

    double peak = 0.0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    if (!(peak > 0.0) || !std::isfinite(peak)) {
        throw Failure(source + (peak > 0.0 ? " holds samples that are not numbers"
                                           : " is silent: there is no response to measure"));
    }
    std::size_t arrival = 0;
    while (std::max(std::fabs(left[arrival]), std::fabs(right[arrival])) < peak * arrivalBelowPeak) {
        ++arrival;
    }
    const double after = static_cast<double>(left.size() - arrival) / sampleRate;
    if (after < shortestResponseSeconds) {
        char text[160];
        std::snprintf(text, sizeof text,
                      " has %.3f s of response after its first arrival; measuring a decay "
                      "wants at least %.1f s",
                      after, shortestResponseSeconds);
        throw Failure(source + text);
    }
    result.firstArrivalFrame = static_cast<std::int64_t>(arrival);
    result.firstArrivalSeconds = arrival / sampleRate;

    result.broadband = measureBand("broadband", 0.0, left, right, arrival, sampleRate, step);
    BandSplitter splitter(left, right, sampleRate);
    std::vector<double> bandLeft, bandRight;
    for (double centre : octaveCentres) {
        const double upperEdge = centre * std::exp2(0.5 + bandEdgeOctaves / 2);
        if (upperEdge >= sampleRate / 2) break;
        splitter.band(centre, bandLeft, bandRight);
        result.bands.push_back(
            measureBand(bandName(centre), centre, bandLeft, bandRight, arrival, sampleRate, step));
    }

    const std::size_t tailStart = arrival + static_cast<std::size_t>(earlyPartSeconds * sampleRate);
    result.tailStartSeconds = tailStart / sampleRate;
    result.tailCorrelation = correlation(left, right, tailStart);

    for (std::size_t i = 0; i < left.size(); i += step) {
        double loudest = 0.0;
        for (std::size_t k = i; k < std::min(left.size(), i + step); ++k) {
            loudest = std::max({loudest, std::fabs(left[k]), std::fabs(right[k])});
        }
        result.envelopeDb.push_back(static_cast<float>(toDb(loudest * loudest)));
    }
    return result;
}

ImpulseAnalysis analyzeFile(const std::filesystem::path& path) {
    constexpr int chunkFrames = 65536;
    SoundReader<double> reader(path, chunkFrames);
    const auto tooLong = [&path] {
        return Failure(path.string() + " is longer than the " + std::to_string(longestMeasuredFrames) +
                       " frames a decay is measured over (about 1.4 GB of memory)");
    };
    if (reader.frames() > longestMeasuredFrames && reader.frames() != SF_COUNT_MAX) throw tooLong();
    try {
        std::vector<double> left, right;
        Channels<double> chunk{};
        for (;;) {
            const int got = reader.read(chunk);
            if (std::int64_t(left.size()) + got > longestMeasuredFrames) throw tooLong();
            left.insert(left.end(), chunk.left, chunk.left + got);
            right.insert(right.end(), chunk.right, chunk.right + got);
            if (got < chunkFrames) break;
        }
        return analyzeImpulse(left, right, reader.rate(), path.string());
    } catch (const std::bad_alloc&) {
        throw Failure("not enough memory to measure " + path.string() + " (" +
                      std::to_string(reader.frames()) + " frames)");
    }
}

}  // namespace render
