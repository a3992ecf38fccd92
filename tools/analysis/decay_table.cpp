// The measured decay as text: one response's table with its fit ranges and the
// reasons for every refused or flagged figure, or several responses side by side.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/decay_report.h"

namespace render {
namespace {

// The largest share of full scale an offset may have and still go unmentioned.
constexpr double negligibleOffset = 1e-6;

// The pattern must hold exactly one conversion, and that for a double. This is why whole numbers,
// such as a response's place in the list, are passed as doubles and printed with %.0f.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Text already as wide as `width` comes back whole, not cut. The comparison also keeps the
// unsigned subtraction from wrapping round to a huge count.
std::string padded(const std::string& text, std::size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

// The dash stands for an unmeasured figure throughout the table; bandNotes gives the reason for
// it.
std::string seconds(const DecayFit& fit) { return fit.measured ? format("%.3f", fit.t60) : "-"; }

std::string range(const DecayFit& fit) {
    if (!fit.measured) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.3f-%.3f", fit.fromSeconds, fit.toSeconds);
    return text;
}

// Which fit the decay time comes from, by its usual name, and a mark when the
// band is flagged.
std::string t60Source(const BandDecay& band) {
    // The fit is told by its address within this band. A null pointer matches neither and gives
    // "-", so a flagged band without a decay time reads "-!". The longest result, "T30!", just
    // fills the four-character column it is printed in.
    const DecayFit* fit = band.t60();
    const std::string name = fit == &band.t30 ? "T30" : fit == &band.t20 ? "T20" : "-";
    return band.flags.empty() ? name : name + "!";
}

std::string floorText(const BandDecay& band) {
    // "end" marks a level that is the decay's last one before the file stops, not that of any
    // noise. Silence has no level to print, so it gets a word.
    switch (band.floor) {
        case DecayFloor::noise: return format("%.1f", band.floorDb);
        case DecayFloor::fileEnd: return format("%.1f end", band.floorDb);
        case DecayFloor::silence: return "none";
        default: return "-";
    }
}

std::vector<const BandDecay*> rowsOf(const ImpulseAnalysis& a) {
    // The rows point into `a`, so they are valid only as long as it is. Broadband comes first,
    // then the bands in their stored order; comparisonTable relies on this order being the same
    // for each response.
    std::vector<const BandDecay*> rows = {&a.broadband};
    for (const BandDecay& band : a.bands) rows.push_back(&band);
    return rows;
}

// Each refused figure's reason (figures refused alike named together), and
// each flag, one line apiece.
std::vector<std::string> bandNotes(const BandDecay& band, double nyquist) {
    // One note covers the whole band here, in place of a refusal for each of its three figures.
    if (band.aboveNyquist) {
        return {format("above the Nyquist frequency (%.0f Hz): the file holds none of it", nyquist)};
    }
    // A vector searched in turn, not a map, so the notes keep the order EDT, T20, T30 in which
    // reasons are first met; there are at most three entries to search.
    std::vector<std::pair<std::string, std::string>> refused;  // reason, figures
    for (const auto& [name, fit] : {std::pair{"EDT", &band.edt}, std::pair{"T20", &band.t20},
                                    std::pair{"T30", &band.t30}}) {
        if (fit->measured) continue;
        const std::string& reason = fit->refusal;
        auto same = std::find_if(refused.begin(), refused.end(),
                                 [&reason](const auto& r) { return r.first == reason; });
        // A reason met before gains another figure instead of a second line: T20 and T30 refused
        // for the same reason become "T20, T30 -: " and that reason.
        if (same == refused.end()) refused.push_back({reason, name});
        else same->second += std::string(", ") + name;
    }
    std::vector<std::string> notes;
    // Each note opens with the mark it explains, "-" for a missing figure and "!" for a flagged
    // band, so a reader can go from the table to the note.
    for (const auto& [reason, figures] : refused) notes.push_back(figures + " -: " + reason);
    for (const BandFlag& flag : band.flags) notes.push_back("!: " + flag.text);
    return notes;
}

std::string heading(const ImpulseAnalysis& a) {
    std::string out;
    char line[512];
    // The length is frames over rate: 96000 frames at 48000 Hz print as 2.000 s. The cast makes
    // the division one of doubles.
    std::snprintf(line, sizeof line, "%s (%.0f Hz, %.3f s)\n", a.source.c_str(), a.sampleRate,
                  static_cast<double>(a.frames) / a.sampleRate);
    out += line;
    return out;
}

// The lines about the response as a whole: arrival, correlation, offset, clipping.
std::string overview(const ImpulseAnalysis& a) {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line,
                  "first arrival    %.4f s (frame %lld: first within 20 dB of the peak)\n",
                  a.firstArrivalSeconds, static_cast<long long>(a.firstArrivalFrame));
    out += line;
    // Tests whether there is a correlation, not whether it is zero: uncorrelated channels print
    // +0.000, and only a missing value gives the dash and its reason.
    if (a.tailCorrelation) {
        std::snprintf(line, sizeof line, "L/R correlation  %+.3f (of the tail from %.3f s)\n",
                      *a.tailCorrelation, a.tailStartSeconds);
    } else {
        std::snprintf(line, sizeof line, "L/R correlation  - (a channel is silent from %.3f s)\n",
                      a.tailStartSeconds);
    }
    out += line;
    // One channel over the limit is enough, and then both are shown. The limit equals the last of
    // the six decimals printed, so an offset worth a line does not come out as all zeros on both
    // sides.
    if (std::fabs(a.dcOffset[0]) > negligibleOffset || std::fabs(a.dcOffset[1]) > negligibleOffset) {
        std::snprintf(line, sizeof line, "DC offset        %+.6f left, %+.6f right: taken off first\n",
                      a.dcOffset[0], a.dcOffset[1]);
        out += line;
    }
    if (a.clippedSamples > 0) {
        std::snprintf(line, sizeof line,
                      "clipped          %lld samples held flat at the peak: EDT and the early "
                      "decay read long\n",
                      static_cast<long long>(a.clippedSamples));
        out += line;
    }
    return out;
}

std::string figures(const ImpulseAnalysis& a) {
    // The heading is spaced by hand to match the widths in the row's pattern below: T60 ends at
    // column 18 in both, trunc at column 85. Change a width in one and the other must follow.
    std::string out =
        "\nband         T60 s  from   EDT s   T20 s   T30 s   xi o/oo    C %   floor dB  trunc s\n";
    char line[256];
    for (const BandDecay* band : rowsOf(a)) {
        // Such a band keeps its row, so the table still lists it, but the figures are left out.
        if (band->aboveNyquist) {
            std::snprintf(line, sizeof line, "%-10s above Nyquist\n", band->name.c_str());
            out += line;
            continue;
        }
        // The xi column belongs to whichever fit gave the T60, so it is T20's non-linearity where
        // T30 was not measured, and a dash where there is no T60 at all.
        const DecayFit* t60 = band->t60();
        // The strings made in these arguments live until the end of the whole statement, so their
        // c_str() pointers hold while snprintf reads them. Storing such a pointer in a variable
        // first would leave it dangling.
        std::snprintf(line, sizeof line, "%-10s %7s  %-4s %7s %7s %7s %9s %6s %10s %8.3f\n",
                      band->name.c_str(), t60 ? seconds(*t60).c_str() : "-",
                      t60Source(*band).c_str(), seconds(band->edt).c_str(),
                      seconds(band->t20).c_str(), seconds(band->t30).c_str(),
                      t60 ? format("%.1f", t60->nonLinearity).c_str() : "-",
                      band->curvature ? format("%.1f", *band->curvature).c_str() : "-",
                      floorText(*band).c_str(), band->truncationSeconds);
        out += line;
    }
    return out;
}

std::string fitRanges(const ImpulseAnalysis& a) {
    // Spaced by hand as well: EDT, T20 and T30 start at columns 11, 26 and 41, counted from zero,
    // which follows from the 10 and 14 wide fields below.
    std::string out = "\nfit ranges, s from the first arrival\n"
                      "band       EDT            T20            T30\n";
    char line[256];
    for (const BandDecay* band : rowsOf(a)) {
        if (band->aboveNyquist) continue;
        std::snprintf(line, sizeof line, "%-10s %-14s %-14s %s\n", band->name.c_str(),
                      range(band->edt).c_str(), range(band->t20).c_str(), range(band->t30).c_str());
        out += line;
    }
    return out;
}

// The reasons for the table's dashes and marks, each under its band's name;
// `prefix` names the response among several.
std::string notesOf(const ImpulseAnalysis& a, const std::string& prefix) {
    std::string out;
    for (const BandDecay* band : rowsOf(a)) {
        for (const std::string& note : bandNotes(*band, a.sampleRate / 2)) {
            // The band's name is repeated on every note, so each line can be read or searched for
            // alone. The prefix is empty for a single response.
            out += prefix + padded(band->name, 10) + " " + note + "\n";
        }
    }
    return out;
}

// The limits quoted here are plain text, not taken from the measuring code, so a change to the
// fits or thresholds there has to be made here by hand.
constexpr const char* methodText =
    "\nSchroeder decay from the first arrival, least-squares fits: EDT over 0 to -10 dB,\n"
    "T20 over -5 to -25 dB, T30 over -5 to -35 dB, each as the time to fall 60 dB. T60 is\n"
    "T30, or T20 where T30 is not measured. Octave bands through IEC 61260 filters run\n"
    "forward. The noise floor and the truncation point (trunc, from the first arrival)\n"
    "are Lundeby's, the decay past the cut made up from its late slope; floor is the\n"
    "noise's level on the decay curve (\"end\": the file ends before the decay meets any\n"
    "noise, and its last level stands in). A fit counts only where its stretch ends\n"
    "10 dB above the floor. xi is the non-linearity of the T60's fit, C how much longer\n"
    "T30 is than T20; ! marks a band whose decay is not one straight line\n"
    "(xi over 10 o/oo, C over 10 % or under -5 %).\n";

}  // namespace

std::string decayTable(const ImpulseAnalysis& a) {
    std::string out = "Decay of " + heading(a) + overview(a) + figures(a) + fitRanges(a);
    // Gathered first, so the "notes" heading appears only when there is something under it.
    const std::string notes = notesOf(a, "");
    if (!notes.empty()) out += "\nnotes\n" + notes;
    return out + methodText;
}

std::string comparisonTable(const std::vector<ImpulseAnalysis>& analyses) {
    std::string out = "Decays compared\n";
    // Responses are numbered from 1, and that number stands for the file name in the column
    // headings and the notes. The size_t is turned into a double for format's sake.
    for (std::size_t i = 0; i < analyses.size(); ++i) {
        out += format("%3.0f  ", double(i + 1)) + heading(analyses[i]);
    }
    out += "\nband      ";
    for (std::size_t i = 0; i < analyses.size(); ++i) {
        // Each response takes 26 characters: this heading, the row of figures and the "above
        // Nyquist" cell below are all that wide, which keeps the columns in line.
        out += format("  | %-2.0f  T60 s from   EDT s", double(i + 1));
    }
    out += "\n";
    // The rows and their names are the first response's, so the list must not be empty: front() of
    // an empty vector is undefined. Every other response is read at the same index without a
    // check, so each needs at least as many bands, in the same order.
    const std::size_t rows = rowsOf(analyses.front()).size();
    for (std::size_t r = 0; r < rows; ++r) {
        out += padded(rowsOf(analyses.front())[r]->name, 10);
        for (const ImpulseAnalysis& a : analyses) {
            // The vector rowsOf returns is gone after this line, but the pointer taken from it
            // leads into `a` and stays good.
            const BandDecay* band = rowsOf(a)[r];
            char cell[96];
            if (band->aboveNyquist) {
                std::snprintf(cell, sizeof cell, "  | %22s", "above Nyquist");
            } else {
                const DecayFit* t60 = band->t60();
                std::snprintf(cell, sizeof cell, "  | %9s %-4s %7s", t60 ? seconds(*t60).c_str() : "-",
                              t60Source(*band).c_str(), seconds(band->edt).c_str());
            }
            out += cell;
        }
        out += "\n";
    }
    std::string notes;
    for (std::size_t i = 0; i < analyses.size(); ++i) {
        // The prefix is the response's number in the same five characters as in the list at the
        // top, so a note can be traced to its file.
        notes += notesOf(analyses[i], format("%3.0f  ", double(i + 1)));
    }
    if (!notes.empty()) out += "\nnotes\n" + notes;
    return out + "\nEach as --analyze measures it alone; --analyze-json gives every figure of each.\n";
}

}  // namespace render
