// The measured decay as a table for people and as JSON for scripts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "analysis/analysis.h"

namespace render {

std::string decayTable(const ImpulseAnalysis& analysis, const std::string& source);
std::string decayJson(const ImpulseAnalysis& analysis, const std::string& source);

// What the command line asked for about the decay of an impulse response.
struct DecayRequest {
    bool table = false;                            // --analyze: the table on standard output
    std::optional<std::filesystem::path> json;     // --analyze-json FILE ("-": standard output)
    std::optional<std::filesystem::path> plot;     // --plot FILE.png or FILE.svg
    bool any() const { return table || json || plot; }
};

// Measures the response in `file` and gives each asked-for form, naming it
// `label` (by default, the file's path). Files are written whole or not at all.
// Throws Failure.
void reportDecay(const DecayRequest& request, const std::filesystem::path& file,
                 const std::optional<std::string>& label = std::nullopt);

}  // namespace render
