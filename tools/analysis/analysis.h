// The decay of a stereo impulse response, measured as room acousticians do:
// first arrival, Schroeder decay curves broadband and in octave bands, the
// decay times fitted to them, and how alike the two channels' tails are.
//
// Map of tools/analysis/: analysis.*  the measurement (this file),
// decay_report.*  its text and JSON forms and what the command line asks of
// them; plot_interface.h  the drawing module's interface, which this
// measurement owns; plot.*  the tool's side of the drawing (the file's format,
// finding and loading the module); plot_module.cpp  the drawing itself, with
// Cairo, built as quorvane-plot.so (see plot.h for why it is a module).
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
    bool measured = false;  // false when the curve never falls that far, falls
                            // through the stretch within one frame, or the
                            // stretch does not end 10 dB above the noise floor
    double fromSeconds = 0.0;  // where the curve crosses fromDb and toDb, from the first arrival
    double toSeconds = 0.0;
    double slopeDbPerSecond = 0.0;
    double interceptDb = 0.0;  // the line's level at the first arrival
    double t60 = 0.0;          // the time the line takes to fall 60 dB
};

struct BandDecay {
    std::string name;       // "broadband" or "1 kHz"
    double centreHz = 0.0;  // 0 for broadband
    // The Schroeder curve: the energy still to come, in dB of the energy
    // from the first arrival on, every curveStep seconds from the first arrival.
    std::vector<float> curveDb;
    // How far the band's loudest 10 ms stand above its noise floor, in dB
    // (infinite where there is no noise).
    double rangeDb = 0.0;
    DecayFit edt;  // 0 to -10 dB: the decay as the ear hears it first
    DecayFit t20;  // -5 to -25 dB
    DecayFit t30;  // -5 to -35 dB
    // The decay time: from T30, or from T20 where the curve does not fall 35 dB.
    // Here, not in analysis.cpp, because the drawing module asks it too.
    const DecayFit* t60() const {
        if (t30.measured) return &t30;
        if (t20.measured) return &t20;
        return nullptr;
    }
};

struct ImpulseAnalysis {
    double sampleRate = 0.0;
    std::int64_t frames = 0;
    std::int64_t firstArrivalFrame = 0;
    double firstArrivalSeconds = 0.0;
    double curveStep = 0.0;  // seconds between the points of each curve
    BandDecay broadband;
    std::vector<BandDecay> bands;  // 125 Hz to 8 kHz, those below the Nyquist frequency
    // The correlation of left and right from tailStartSeconds on; none when
    // either channel is silent there.
    std::optional<double> tailCorrelation;
    double tailStartSeconds = 0.0;
    // The waveform's envelope: the louder channel's peak in dBFS over each
    // curveStep, from the file's start.
    std::vector<float> envelopeDb;
};

// Octave band centres, in Hz.
inline constexpr double octaveCentres[] = {125, 250, 500, 1000, 2000, 4000, 8000};
// Where the tail starts for the correlation: past the early reflections.
inline constexpr double earlyPartSeconds = 0.080;
// The least response after the first arrival worth measuring.
inline constexpr double shortestResponseSeconds = 0.1;

// The longest response measured: the measurement holds about 170 bytes a
// frame (the channels, their spectra, the bands), so this is about 1.4 GB,
// 190 s at 44.1 kHz or 43 s at 192 kHz, far beyond a room's decay.
inline constexpr std::int64_t longestMeasuredFrames = 1 << 23;

// Throws Failure for a silent response or one too short to measure; `source`
// names it in the message.
ImpulseAnalysis analyzeImpulse(const std::vector<double>& left, const std::vector<double>& right,
                               double sampleRate, const std::string& source);
// The same for a sound file (mono counts as both channels). Throws Failure,
// also for one longer than longestMeasuredFrames or that memory cannot hold.
ImpulseAnalysis analyzeFile(const std::filesystem::path& path);

}  // namespace render
