// Writing the measured decay out: the JSON, the files it and the table go to,
// the warnings a measurement gives, and --compare's run over several files.
#include "analysis/decay_report.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <system_error>

#include "analysis/plot.h"
#include "base/failure.h"
#include "render/signals.h"
#include "render/staged_file.h"
#include "render/temporary_file.h"

namespace render {
namespace {

// JSON has no form for infinity or NaN, so a level that is not finite, such as minus infinity
// decibels, is written as null.
nlohmann::json number(double value) {
    return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

// A fit that was not measured becomes null as a whole, so its unset figures never reach a script;
// the reason is given under the same key in "refused".
nlohmann::json fitJson(const DecayFit& fit) {
    if (!fit.measured) return nullptr;
    return {{"t60", fit.t60},
            {"fromDb", fit.fromDb},
            {"toDb", fit.toDb},
            {"fromSeconds", fit.fromSeconds},
            {"toSeconds", fit.toSeconds},
            {"slopeDbPerSecond", fit.slopeDbPerSecond},
            {"nonLinearityPerMille", fit.nonLinearity}};
}

// These words go into the JSON, where scripts may compare them, so changing one changes the output
// format. A value without a case of its own reads "too weak".
const char* floorName(DecayFloor floor) {
    switch (floor) {
        case DecayFloor::noise: return "noise";
        case DecayFloor::fileEnd: return "file end";
        case DecayFloor::silence: return "silence";
        default: return "too weak";
    }
}

// Why each figure that is not measured is not.
nlohmann::json refusals(const BandDecay& band, double nyquist) {
    // Made an object from the start, so a band with nothing refused gives {} and not null, which
    // is what a default-constructed json would give.
    nlohmann::json refused = nlohmann::json::object();
    char above[128];
    std::snprintf(above, sizeof above,
                  "the band lies above the Nyquist frequency (%.0f Hz): the file holds none of it",
                  nyquist);
    // The keys match those bandJson uses for the fits, so whoever finds a null there can look up
    // its reason by the same name. The pairs hold pointers, which spares copying the fits.
    for (const auto& [name, fit] : {std::pair{"edt", &band.edt}, std::pair{"t20", &band.t20},
                                    std::pair{"t30", &band.t30}}) {
        // Tested before the fit itself: above Nyquist all three figures get this one reason,
        // whatever their own refusal text holds.
        if (band.aboveNyquist) refused[name] = above;
        else if (!fit->measured) refused[name] = fit->refusal;
    }
    return refused;
}

nlohmann::json flagTexts(const BandDecay& band) {
    nlohmann::json texts = nlohmann::json::array();
    for (const BandFlag& flag : band.flags) texts.push_back(flag.text);
    return texts;
}

nlohmann::json bandJson(const BandDecay& band, double nyquist) {
    // Null when the band has no decay time. Otherwise it is compared by address with the band's
    // own T30 below to name the source, so it has to point into this same `band`, not into a copy.
    const DecayFit* t60 = band.t60();
    const bool measured = !band.aboveNyquist;
    // Figures that may be missing turn into null, so every band has the same keys. The curvature
    // is tested for presence, not for its value: a curvature of exactly 0 is still written as 0.
    // The floor, range and truncation are null above Nyquist, where there was no signal to measure
    // them on.
    return {{"band", band.name},
            {"centreHz", band.centreHz > 0 ? nlohmann::json(band.centreHz) : nullptr},
            {"aboveNyquist", band.aboveNyquist},
            {"t60", t60 ? nlohmann::json(t60->t60) : nullptr},
            {"t60From", t60 ? nlohmann::json(t60 == &band.t30 ? "T30" : "T20") : nullptr},
            {"edt", fitJson(band.edt)},
            {"t20", fitJson(band.t20)},
            {"t30", fitJson(band.t30)},
            {"curvaturePercent", band.curvature ? nlohmann::json(*band.curvature) : nullptr},
            {"floor", measured ? nlohmann::json(floorName(band.floor)) : nullptr},
            {"floorDb", measured ? number(band.floorDb) : nullptr},
            {"rangeAboveNoiseDb", measured ? number(band.rangeDb) : nullptr},
            {"truncationSeconds", measured ? nlohmann::json(band.truncationSeconds) : nullptr},
            {"refused", refusals(band, nyquist)},
            {"flags", flagTexts(band)}};
}

nlohmann::json document(const ImpulseAnalysis& a) {
    nlohmann::json bands = nlohmann::json::array();
    // The broadband figures come first in "bands", ahead of the octave bands, the order the text
    // table uses too. Half the sample rate is the Nyquist frequency: 24000 Hz for a file at 48000
    // Hz.
    bands.push_back(bandJson(a.broadband, a.sampleRate / 2));
    for (const BandDecay& band : a.bands) bands.push_back(bandJson(band, a.sampleRate / 2));
    // nlohmann reads a braced list as an object when each element is a pair that starts with a
    // string, and as an array otherwise. So "firstArrival" becomes a nested object, while
    // "dcOffset" becomes an array of two numbers, left then right. Its default object sorts its
    // keys, so the order here is not the order in the output.
    return {{"file", a.source},
            {"sampleRate", a.sampleRate},
            {"frames", a.frames},
            {"firstArrival", {{"seconds", a.firstArrivalSeconds}, {"frame", a.firstArrivalFrame}}},
            {"tailCorrelation",
             a.tailCorrelation ? nlohmann::json(*a.tailCorrelation) : nlohmann::json(nullptr)},
            {"tailStartSeconds", a.tailStartSeconds},
            {"dcOffset", {a.dcOffset[0], a.dcOffset[1]}},
            {"clippedSamples", a.clippedSamples},
            {"bands", bands}};
}

void writeWhole(const std::filesystem::path& path, const std::string& text,
                StagedFiles& written) {
    // "-" stands for standard output, which gets the text at once; any other path is staged in
    // `written` and does not bypass the handling of the run's other files.
    if (path == "-") {
        std::fputs(text.c_str(), stdout);
        return;
    }
    const StagedFile& file = written.stage(path, "--analyze-json");
    writeAll(file.descriptor(), text.data(), text.size(), path.string());
}

// What the user should know about the measurement though it succeeded.
void warnAbout(const ImpulseAnalysis& a) {
    if (a.clippedSamples == 0) return;
    // Sent to standard error, so that JSON or a table on standard output stays free of it.
    std::fprintf(stderr,
                 "quorvane-render: warning: %s looks clipped (%lld samples held flat at its "
                 "peak); its EDT and early decay read long\n",
                 a.source.c_str(), static_cast<long long>(a.clippedSamples));
}

}  // namespace

std::string decayJson(const ImpulseAnalysis& a) { return document(a).dump(2) + "\n"; }

std::string comparisonJson(const std::vector<ImpulseAnalysis>& analyses) {
    // An explicit array, so the result is a list whatever the number of responses; an empty input
    // gives [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (const ImpulseAnalysis& a : analyses) list.push_back(document(a));
    return list.dump(2) + "\n";
}

void reportDecay(const DecayRequest& request, const std::filesystem::path& file,
                 const std::optional<std::string>& label, StagedFiles& written) {
    const ImpulseAnalysis analysis = analyzeFile(file, label ? *label : file.string());
    // Checked after the measurement and before the first output, so a run that was stopped prints
    // no warning or table and stages no file here.
    if (interruptRequested()) throw Failure("interrupted; nothing written");
    warnAbout(analysis);
    if (request.table) std::fputs(decayTable(analysis).c_str(), stdout);
    if (request.json) writeWhole(*request.json, decayJson(analysis), written);
    if (request.plot) {
        // The plot takes a list, as for a comparison; here it holds a copy of the one analysis.
        drawDecayPlot({analysis}, "Decay of " + analysis.source, *request.plot, written);
    }
}

void compareDecays(const DecayRequest& request, const std::vector<std::filesystem::path>& files,
                   StagedFiles& written) {
    // Each file is held against both targets before any is measured: three files with a plot and a
    // JSON target make six checks. A target of "-" is skipped, being standard output and not a
    // file of that name.
    for (const std::filesystem::path& file : files) {
        for (const auto& [role, target] : {std::pair{"--plot", request.plot},
                                           std::pair{"--analyze-json", request.json}}) {
            if (target && *target != "-" && sameFile(*target, file)) {
                throw Failure(std::string(role) + " " + target->string() +
                              " is one of the files to compare; writing it would destroy it");
            }
        }
    }
    std::vector<ImpulseAnalysis> analyses;
    for (const std::filesystem::path& file : files) {
        analyses.push_back(analyzeFile(file, file.string()));
        warnAbout(analyses.back());
    }
    // Looked at once, after all the files. Nothing has gone to standard output or been staged by
    // then, though warnings about files already measured may have been printed.
    if (interruptRequested()) throw Failure("interrupted; nothing written");
    // An empty optional is unequal to any value, so the table is also printed when no JSON was
    // asked for. It is held back only when the JSON itself goes to standard output, where the two
    // together could not be parsed.
    if (request.json != "-") std::fputs(comparisonTable(analyses).c_str(), stdout);
    if (request.json) writeWhole(*request.json, comparisonJson(analyses), written);
    if (request.plot) drawDecayPlot(analyses, "Decays compared", *request.plot, written);
}

}  // namespace render
