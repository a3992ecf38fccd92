// The decay of a stereo impulse response, measured as room acousticians do:
// first arrival, Schroeder decay curves broadband and in octave bands, the
// decay times fitted to them, how straight each decay is, and how alike the
// two channels' tails are.
//
// Map of tools/analysis/: analysis.*  the response read, checked and split
// (this file's entry); octave_bands.*  the band filters; band_decay.*  one
// band's noise floor, truncation, Schroeder curve and fits; decay_report.*
// the JSON and what the command line asks (--analyze, --compare), and
// decay_table.cpp  the tables; plot_interface.h  the drawing module's
// interface, which this measurement owns; plot.*  the tool's side of the
// drawing (the file's format, finding and loading the module);
// plot_module.cpp  the drawing itself, with Cairo, built as quorvane-plot.so
// (see plot.h for why it is a module).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace render {

// One straight line fitted by least squares to a stretch of a decay curve.
struct DecayFit {
    double fromDb = 0.0;  // the stretch, in dB below the curve's start
    double toDb = 0.0;
    bool measured = false;
    std::string refusal;       // why it is not measured, in a user's words; empty when it is
    std::string brief;         // the same in a few words, for the plot's legend
    double fromSeconds = 0.0;  // where the curve crosses fromDb and toDb, from the first arrival
    double toSeconds = 0.0;
    double slopeDbPerSecond = 0.0;
    double interceptDb = 0.0;  // the line's level at the first arrival
    double t60 = 0.0;          // the time the line takes to fall 60 dB
    // How far the curve is from a line over the stretch: 1000 (1 - r²), in per
    // mille, r the correlation of level and time (the non-linearity ξ).
    double nonLinearity = 0.0;
};

// What lies under a band's decay where it ends.
enum class DecayFloor {
    noise,     // a steady noise the decay sinks into (dither, hiss) before the file ends
    fileEnd,   // the file ends before the decay meets any noise: its last level is the floor
    silence,   // the file ends in digital silence: nothing to take off or make up
    tooWeak,   // the band never stands clear of its noise: nothing is measured
};

// Why a band's measured figures are not to be taken as one decay time: a
// bent decay, or one too short for the band's filter.
struct BandFlag {
    std::string text;   // the reason in a user's words
    std::string brief;  // the same in a few words, for the plot's legend
};

struct BandDecay {
    std::string name;       // "broadband" or "1 kHz"
    double centreHz = 0.0;  // 0 for broadband
    double bandwidthHz = 0.0;  // between the band's edges; 0 for broadband
    // A band whose upper edge lies at or above half the sample rate is listed
    // with nothing measured: the file holds no part of it.
    bool aboveNyquist = false;
    // The Schroeder curve: the energy still to come, in dB of the energy from
    // the first arrival on, every curveStep seconds from the first arrival, up
    // to the truncation point. Past it the decay is made up from its late slope
    // (the compensation), so that the noise neither holds the curve up nor the
    // cut lets it fall.
    std::vector<float> curveDb;
    DecayFloor floor = DecayFloor::silence;
    // The floor on the curve's scale: the curve's level at the truncation point,
    // where the decay meets the noise (or the file's end); -inf for silence.
    double floorDb = 0.0;
    // How far the band's loudest 10 ms stand above its noise, in dB (infinite
    // where there is no noise).
    double rangeDb = 0.0;
    double truncationSeconds = 0.0;  // from the first arrival
    DecayFit edt;  // 0 to -10 dB: the decay as the ear hears it first
    DecayFit t20;  // -5 to -25 dB
    DecayFit t30;  // -5 to -35 dB
    // The curvature C: how much longer T30 is than T20, in per cent, where both
    // are measured.
    std::optional<double> curvature;
    std::vector<BandFlag> flags;
    // The decay time: from T30, or from T20 where T30 is not measured.
    // Here, not in analysis.cpp, because the drawing module asks it too.
    const DecayFit* t60() const {
        if (t30.measured) return &t30;
        if (t20.measured) return &t20;
        return nullptr;
    }
};

struct ImpulseAnalysis {
    std::string source;  // the file's name, or what the response is
    double sampleRate = 0.0;
    std::int64_t frames = 0;
    std::int64_t firstArrivalFrame = 0;
    double firstArrivalSeconds = 0.0;
    double curveStep = 0.0;  // seconds between the points of each curve
    double dcOffset[2] = {0.0, 0.0};  // each channel's mean, taken off before measuring
    std::int64_t clippedSamples = 0;  // samples held flat at the peak, as clipping leaves them
    BandDecay broadband;
    std::vector<BandDecay> bands;  // 125 Hz to 8 kHz; those at or above Nyquist marked so
    // The correlation of left and right from tailStartSeconds on; none when
    // either channel is silent there.
    std::optional<double> tailCorrelation;
    double tailStartSeconds = 0.0;
};

// Octave bands by their nominal centres, in Hz (the exact ones are base-ten:
// 1000 * 10^(0.3 k)).
inline constexpr double octaveCentres[] = {125, 250, 500, 1000, 2000, 4000, 8000};
// Where the tail starts for the correlation: past the early reflections.
inline constexpr double earlyPartSeconds = 0.080;
// The least response after the first arrival worth measuring.
inline constexpr double shortestResponseSeconds = 0.1;

// The longest response measured: the measurement holds about 170 bytes a
// frame (the channels, their spectra, the bands), so this is about 1.4 GB,
// 190 s at 44.1 kHz or 43 s at 192 kHz, far beyond a room's decay.
inline constexpr std::int64_t longestMeasuredFrames = 1 << 23;

// Throws Failure for a silent response, one holding samples that are not
// finite numbers, or one too short to measure; `source` names it in the message.
ImpulseAnalysis analyzeImpulse(const std::vector<double>& left, const std::vector<double>& right,
                               double sampleRate, const std::string& source);
// The same for a sound file (mono counts as both channels), named `source` in
// the messages. Throws Failure, also for one longer than longestMeasuredFrames
// or that memory cannot hold.
ImpulseAnalysis analyzeFile(const std::filesystem::path& path, const std::string& source);

}  // namespace render
