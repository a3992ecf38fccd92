// The measured decay as a table for people and as JSON for scripts, one
// response or several side by side, and the command-line hooks that measure
// and write them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "render/staged_file.h"

namespace render {

std::string decayTable(const ImpulseAnalysis& analysis);
std::string decayJson(const ImpulseAnalysis& analysis);
// Several responses: their figures side by side, and the JSON a list of the
// documents decayJson gives, in the order given.
std::string comparisonTable(const std::vector<ImpulseAnalysis>& analyses);
std::string comparisonJson(const std::vector<ImpulseAnalysis>& analyses);

// What the command line asked for about the decay of an impulse response.
struct DecayRequest {
    bool table = false;                            // --analyze: the table on standard output
    std::optional<std::filesystem::path> json;     // --analyze-json FILE ("-": standard output)
    std::optional<std::filesystem::path> plot;     // --plot FILE.png or FILE.svg
    bool any() const { return table || json || plot; }
};

// Measures the response in `file` and gives each asked-for form, naming it
// `label` (by default, the file's path); its files are staged in `written`, to
// be put in place with the run's others. A request to stop during the
// measurement ends it before anything is printed. Throws Failure.
void reportDecay(const DecayRequest& request, const std::filesystem::path& file,
                 const std::optional<std::string>& label, StagedFiles& written);

// --compare: measures each file, then gives the table (unless the JSON goes to
// standard output), the JSON list and the plot of them all, its files staged
// in `written` as reportDecay's are. Refuses, before measuring, to write onto
// any file it reads. Throws Failure.
void compareDecays(const DecayRequest& request, const std::vector<std::filesystem::path>& files,
                   StagedFiles& written);

}  // namespace render
