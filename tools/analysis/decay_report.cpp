// Writing the measured decay out: the table, the JSON, and the files they go to.
#include "analysis/decay_report.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <system_error>

#include "base/failure.h"
#include "render/temporary_file.h"
#include "analysis/plot.h"
#include "render/signals.h"
#include "render/staged_file.h"

namespace render {
namespace {

std::string seconds(const DecayFit& fit) {
    if (!fit.measured) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", fit.t60);
    return text;
}

nlohmann::json fitJson(const DecayFit& fit) {
    if (!fit.measured) return nullptr;
    return {{"t60", fit.t60},
            {"fromDb", fit.fromDb},
            {"toDb", fit.toDb},
            {"fromSeconds", fit.fromSeconds},
            {"toSeconds", fit.toSeconds},
            {"slopeDbPerSecond", fit.slopeDbPerSecond}};
}

// Which fit the decay time comes from, by its usual name.
const char* t60Source(const BandDecay& band) {
    const DecayFit* fit = band.t60();
    return fit == &band.t30 ? "T30" : fit == &band.t20 ? "T20" : nullptr;
}

void writeWhole(const std::filesystem::path& path, const std::string& text) {
    if (path == "-") {
        std::fputs(text.c_str(), stdout);
        return;
    }
    StagedFile file(path, "--analyze-json");
    writeAll(file.descriptor(), text.data(), text.size(), path.string());
    if (interruptRequested()) throw Failure("interrupted; nothing written");
    file.commit();
}

}  // namespace

std::string decayTable(const ImpulseAnalysis& a, const std::string& source) {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "Decay of %s (%.0f Hz, %.3f s)\n", source.c_str(),
                  a.sampleRate, static_cast<double>(a.frames) / a.sampleRate);
    out += line;
    std::snprintf(line, sizeof line,
                  "first arrival    %.4f s (frame %lld: first within 20 dB of the peak)\n",
                  a.firstArrivalSeconds, static_cast<long long>(a.firstArrivalFrame));
    out += line;
    if (a.tailCorrelation) {
        std::snprintf(line, sizeof line, "L/R correlation  %+.3f (of the tail from %.3f s)\n",
                      *a.tailCorrelation, a.tailStartSeconds);
    } else {
        std::snprintf(line, sizeof line, "L/R correlation  - (a channel is silent from %.3f s)\n",
                      a.tailStartSeconds);
    }
    out += line;
    out += "\nband         T60 s  from   EDT s   T20 s   T30 s\n";
    std::vector<const BandDecay*> rows = {&a.broadband};
    for (const BandDecay& band : a.bands) rows.push_back(&band);
    for (const BandDecay* band : rows) {
        const DecayFit* t60 = band->t60();
        std::snprintf(line, sizeof line, "%-10s %7s  %-4s %7s %7s %7s\n", band->name.c_str(),
                      t60 ? seconds(*t60).c_str() : "-", t60 ? t60Source(*band) : "-",
                      seconds(band->edt).c_str(), seconds(band->t20).c_str(),
                      seconds(band->t30).c_str());
        out += line;
    }
    out += "\nSchroeder decay from the first arrival, least-squares fits: EDT over 0 to -10 dB,\n"
           "T20 over -5 to -25 dB, T30 over -5 to -35 dB, each as the time to fall 60 dB.\n"
           "T60 is T30, or T20 where the decay does not fall 35 dB; - where a fit's stretch\n"
           "does not end 10 dB above the band's noise floor (its last tenth's level).\n";
    if (const DecayFit* fit = a.broadband.t60()) {
        std::snprintf(line, sizeof line, "Broadband %s fitted from %.3f s to %.3f s after the first arrival.\n",
                      t60Source(a.broadband), fit->fromSeconds, fit->toSeconds);
        out += line;
    }
    return out;
}

std::string decayJson(const ImpulseAnalysis& a, const std::string& source) {
    nlohmann::json bands = nlohmann::json::array();
    std::vector<const BandDecay*> rows = {&a.broadband};
    for (const BandDecay& band : a.bands) rows.push_back(&band);
    for (const BandDecay* band : rows) {
        const DecayFit* t60 = band->t60();
        bands.push_back({{"band", band->name},
                         {"centreHz", band->centreHz > 0 ? nlohmann::json(band->centreHz) : nullptr},
                         {"t60", t60 ? nlohmann::json(t60->t60) : nullptr},
                         {"t60From", t60 ? nlohmann::json(t60Source(*band)) : nullptr},
                         {"rangeAboveNoiseDb", std::isfinite(band->rangeDb)
                                                   ? nlohmann::json(band->rangeDb)
                                                   : nullptr},
                         {"edt", fitJson(band->edt)},
                         {"t20", fitJson(band->t20)},
                         {"t30", fitJson(band->t30)}});
    }
    const nlohmann::json document = {
        {"file", source},
        {"sampleRate", a.sampleRate},
        {"frames", a.frames},
        {"firstArrival", {{"seconds", a.firstArrivalSeconds}, {"frame", a.firstArrivalFrame}}},
        {"tailCorrelation",
         a.tailCorrelation ? nlohmann::json(*a.tailCorrelation) : nlohmann::json(nullptr)},
        {"tailStartSeconds", a.tailStartSeconds},
        {"bands", bands}};
    return document.dump(2) + "\n";
}

void reportDecay(const DecayRequest& request, const std::filesystem::path& file,
                 const std::optional<std::string>& label) {
    const ImpulseAnalysis analysis = analyzeFile(file);
    const std::string source = label ? *label : file.string();
    if (request.table) std::fputs(decayTable(analysis, source).c_str(), stdout);
    if (request.json) writeWhole(*request.json, decayJson(analysis, source));
    if (request.plot) drawDecayPlot(analysis, "Decay of " + source, *request.plot);
}

}  // namespace render
