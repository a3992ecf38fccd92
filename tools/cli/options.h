// The render tool's command line, as parsed: the mode, one of the things the
// tool does, and what each part of a run takes from the command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/decay_report.h"
#include "batch/batch.h"
#include "presets/factory_presets.h"
#include "render/plugin_session.h"
#include "render/sound_file.h"

namespace render {

// What a run does; modes.h has the function of each.
enum class Mode {
    help,            // --help: the usage text
    version,         // --version: the version and the licence
    listPresets,     // --list-presets: the factory presets
    batch,           // --output-dir: every INPUT, each in a process of its own
    analyze,         // --analyze FILE (or --analyze-json, --plot): measure, render nothing
    compare,         // --compare FILE...: measure each, side by side, render nothing
    exportPresets,   // --export-presets FOLDER: the factory presets as .fxp files
    listParameters,  // --list: the parameters as a host shows them (and any --state-out)
    saveState,       // --state-out alone: only the settings saved
    render,          // INPUT OUTPUT or --impulse: a render (and any --state-out, measurement)
};

// One --set NAME=VALUE, the value already checked to be a number from 0 to 1.
struct Setting {
    std::string name;
    float value;
};

// The plug-in, how it is driven, and the settings it starts from.
struct SessionOptions {
    std::optional<std::filesystem::path> plugin;
    Precision precision = Precision::float32;
    std::int32_t blockSize = 512;
    std::optional<std::filesystem::path> stateIn;
    std::optional<std::int32_t> program;    // --program: a bank's, from 1
    const FactoryPreset* preset = nullptr;  // --preset: in place of --state-in
    std::vector<Setting> settings;          // in command-line order, after both
};

// What a render reads and writes.
struct RenderOptions {
    bool impulse = false;
    std::optional<int> impulseRate;
    std::optional<std::filesystem::path> input;
    std::optional<std::filesystem::path> output;  // none with --impulse measured only
    std::optional<double> tailSeconds;            // none: until the output has died away
    std::optional<FileType> type;
    std::optional<SampleFormat> format;
};

struct Options {
    Mode mode = Mode::render;
    bool quiet = false;
    SessionOptions session;
    RenderOptions render;
    std::optional<std::filesystem::path> stateOut;
    DecayRequest decay;                                 // of OUTPUT, or of analyzeInput
    std::optional<std::filesystem::path> analyzeInput;  // Mode::analyze
    std::vector<std::filesystem::path> compareInputs;   // Mode::compare
    std::optional<std::filesystem::path> presetFolder;  // Mode::exportPresets
    std::optional<BatchRequest> batch;                  // Mode::batch
};

// Throws UsageError for anything it cannot take.
Options parseOptions(int argc, char** argv);

}  // namespace render
