// The render tool's command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "analysis/decay_report.h"
#include "presets/factory_presets.h"
#include "render/plugin_session.h"
#include "render/sound_file.h"

namespace render {

// One --set NAME=VALUE, the value already checked to be a number from 0 to 1.
struct Setting {
    std::string name;
    float value;
};

struct Options {
    bool help = false;
    bool list = false;
    bool impulse = false;
    bool quiet = false;
    std::optional<std::filesystem::path> input;
    std::optional<std::filesystem::path> output;
    std::optional<std::filesystem::path> plugin;
    std::optional<std::filesystem::path> stateIn;
    std::optional<std::filesystem::path> stateOut;
    std::vector<Setting> settings;  // in command-line order, after any --state-in
    Precision precision = Precision::float32;
    std::int32_t blockSize = 512;
    std::optional<double> tailSeconds;  // none: until the output has died away
    std::optional<int> impulseRate;
    std::optional<FileType> type;
    std::optional<SampleFormat> format;
    const FactoryPreset* preset = nullptr;              // --preset: after any --state-in
    std::optional<std::int32_t> program;                // --program: a bank's, from 1
    bool listPresets = false;
    std::optional<std::filesystem::path> exportPresets;  // a folder for the factory .fxp files
    DecayRequest decay;                                // of OUTPUT, or of analyzeInput
    std::optional<BatchRequest> batch;                 // --output-dir: every file is an INPUT
    std::optional<std::filesystem::path> analyzeInput;  // a response to measure, rendering nothing
};

// Throws UsageError for anything it cannot take.
Options parseOptions(int argc, char** argv);
std::string usageText();

}  // namespace render
