// Measuring an impulse response: the file read and checked (finite samples,
// clipping), each channel's DC offset taken off, the first arrival found, the
// octave bands split, and each band's decay measured (band_decay.*).
#include "analysis/analysis.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "analysis/band_decay.h"
#include "analysis/octave_bands.h"
#include "base/failure.h"
#include "render/sound_file.h"

namespace render {
namespace {

// The first arrival: where the response first comes within 20 dB of its peak.
constexpr double arrivalBelowPeak = 0.1;
constexpr double curveStepSeconds = 0.001;
// Clipping holds a waveform flat at its peak: three frames in a row there are
// no chance in a response that sounds freely.
constexpr std::size_t clippedRun = 3;
constexpr double flatWithin = 1e-4;  // of the peak: the same level, as quantized

// Refuses a response holding a sample that is not a finite number: it would
// make every figure after it meaningless.
void refuseNonFinite(const std::vector<double>& left, const std::vector<double>& right,
                     const std::string& source) {
    std::size_t count = 0, first = left.size();
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (std::isfinite(left[i]) && std::isfinite(right[i])) continue;
        count += !std::isfinite(left[i]) + !std::isfinite(right[i]);
        first = std::min(first, i);
    }
    if (count == 0) return;
    char text[200];
    std::snprintf(text, sizeof text,
                  " holds %zu samples that are NaN or infinite, the first at frame %zu: "
                  "no decay can be measured from it",
                  count, first);
    throw Failure(source + text);
}

double peakOf(const std::vector<double>& left, const std::vector<double>& right) {
    double peak = 0.0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    return peak;
}

// The samples in runs of clippedRun or more frames flat at the peak.
std::int64_t clippedSamples(const std::vector<double>& channel, double peak) {
    std::int64_t count = 0;
    std::size_t run = 0;
    for (std::size_t i = 0; i <= channel.size(); ++i) {
        if (i < channel.size() && std::fabs(channel[i]) >= peak * (1.0 - flatWithin)) {
            ++run;
            continue;
        }
        if (run >= clippedRun) count += static_cast<std::int64_t>(run);
        run = 0;
    }
    return count;
}

// Takes each channel's offset off: it is no part of the decay, and in the band
// filters its start and end would ring as sound. It is measured where the
// response has died away, the file's last tenth: the mean of the whole file
// would also hold the response's own lowest frequencies and leave a new offset
// behind.
double removeDc(std::vector<double>& channel) {
    if (channel.empty()) return 0.0;
    const std::size_t from = channel.size() - std::max<std::size_t>(1, channel.size() / 10);
    double sum = 0.0;
    for (std::size_t i = from; i < channel.size(); ++i) sum += channel[i];
    const double mean = sum / static_cast<double>(channel.size() - from);
    for (double& x : channel) x -= mean;
    return mean;
}

// The energy of both channels, frame by frame, from `start`.
std::vector<double> energyFrom(const std::vector<double>& left, const std::vector<double>& right,
                               std::size_t start) {
    std::vector<double> energy(left.size() - start);
    for (std::size_t i = start; i < left.size(); ++i) {
        energy[i - start] = left[i] * left[i] + right[i] * right[i];
    }
    return energy;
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

std::size_t firstArrival(const std::vector<double>& left, const std::vector<double>& right,
                         double sampleRate, const std::string& source) {
    const double peak = peakOf(left, right);
    if (!(peak > 0.0)) throw Failure(source + " is silent: there is no response to measure");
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
    return arrival;
}

// Each octave band through its filter, or marked as lying above Nyquist.
void measureBands(ImpulseAnalysis& result, const std::vector<double>& left,
                  const std::vector<double>& right, std::size_t arrival, std::size_t step) {
    OctaveSplitter splitter(left, right, result.sampleRate);
    std::vector<double> bandLeft, bandRight;
    for (double nominal : octaveCentres) {
        const OctaveBand edges = octaveBand(nominal);
        BandDecay band;
        band.name = bandName(nominal);
        band.centreHz = nominal;
        band.bandwidthHz = edges.upperHz - edges.lowerHz;
        band.aboveNyquist = edges.upperHz >= result.sampleRate / 2;
        if (!band.aboveNyquist) {
            splitter.band(edges, bandLeft, bandRight);
            measureDecay(band, energyFrom(bandLeft, bandRight, arrival), result.sampleRate, step);
        }
        result.bands.push_back(std::move(band));
    }
}

}  // namespace

ImpulseAnalysis analyzeImpulse(const std::vector<double>& left, const std::vector<double>& right,
                               double sampleRate, const std::string& source) {
    ImpulseAnalysis result;
    result.source = source;
    result.sampleRate = sampleRate;
    result.frames = static_cast<std::int64_t>(left.size());
    const std::size_t step =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(curveStepSeconds * sampleRate)));
    result.curveStep = step / sampleRate;

    refuseNonFinite(left, right, source);
    const double rawPeak = peakOf(left, right);
    result.clippedSamples = clippedSamples(left, rawPeak) + clippedSamples(right, rawPeak);
    std::vector<double> l = left, r = right;
    result.dcOffset[0] = removeDc(l);
    result.dcOffset[1] = removeDc(r);

    const std::size_t arrival = firstArrival(l, r, sampleRate, source);
    result.firstArrivalFrame = static_cast<std::int64_t>(arrival);
    result.firstArrivalSeconds = arrival / sampleRate;

    result.broadband.name = "broadband";
    measureDecay(result.broadband, energyFrom(l, r, arrival), sampleRate, step);
    measureBands(result, l, r, arrival, step);

    const std::size_t tailStart = arrival + static_cast<std::size_t>(earlyPartSeconds * sampleRate);
    result.tailStartSeconds = tailStart / sampleRate;
    result.tailCorrelation = correlation(l, r, tailStart);
    return result;
}

ImpulseAnalysis analyzeFile(const std::filesystem::path& path, const std::string& source) {
    constexpr int chunkFrames = 65536;
    // A file of more channels is no stereo response: refused in the measurement's words.
    const SoundReader<double>::ChannelRule response{source, "a response to measure is mono or stereo"};
    SoundReader<double> reader(path, chunkFrames, response);
    const auto tooLong = [&source] {
        return Failure(source + " is longer than the " + std::to_string(longestMeasuredFrames) +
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
        return analyzeImpulse(left, right, reader.rate(), source);
    } catch (const std::bad_alloc&) {
        throw Failure("not enough memory to measure " + source + " (" +
                      std::to_string(reader.frames()) + " frames)");
    }
}

}  // namespace render
