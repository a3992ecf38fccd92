// The modes of the command line, one function each, and the steps of the
// plug-in session the modes that load the plug-in share, in a host's order:
// the instance first, then the files, the set-up, the settings, the render.
#include "cli/modes.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "analysis/plot.h"
#include "base/failure.h"
#include "base/terminal.h"
#include "cli/usage.h"
#include "presets/preset_state.h"
#include "render/progress.h"
#include "render/renderer.h"
#include "render/signals.h"
#include "render/staged_file.h"
#include "render/temporary_file.h"

namespace render {
namespace {

constexpr int impulseRate = 44100;
// Renders quicker than this, or of less sound, are over before their speed can
// be told from the fixed costs of starting and syncing the file.
constexpr double shortestTimedSeconds = 0.02;
constexpr double shortestTimedSoundSeconds = 1.0;

void printParameters(PluginSession& plugin, const std::string& libraryName) {
    if (plugin.parameterCount() == 0) {
        std::fprintf(stderr, "quorvane-render: %s has no parameters\n", libraryName.c_str());
        return;
    }
    std::vector<std::string> names;
    std::size_t width = 0;
    for (std::int32_t i = 0; i < plugin.parameterCount(); ++i) {
        names.push_back(plugin.parameterName(i));
        width = std::max(width, names.back().size());
    }
    for (std::int32_t i = 0; i < plugin.parameterCount(); ++i) {
        std::printf("%-*s  %s\n", static_cast<int>(width), names[i].c_str(),
                    plugin.parameterDisplay(i).c_str());
    }
}

std::string speedText(double renderedSeconds, double elapsedSeconds) {
    if (elapsedSeconds < shortestTimedSeconds || renderedSeconds < shortestTimedSoundSeconds) {
        return "";
    }
    const double speed = renderedSeconds / elapsedSeconds;
    char text[64];
    std::snprintf(text, sizeof text,
                  speed >= 100.0 ? "; %.0fx real time" : "; %.1fx real time", speed);
    return text;
}

// Two names of one file would have the render destroy what it reads, or write
// one file twice.
void refuseSharedFiles(const Options& options) {
    struct Named {
        const char* role;
        const std::optional<std::filesystem::path>& path;
    };
    // What the run reads from start to end, and every file it writes: a written
    // file that is one of them, or that another written file also is, would
    // destroy what the user gave or keep only one of two results.
    const Named read[] = {{"INPUT", options.render.input}, {"--analyze", options.analyzeInput}};
    const std::optional<std::filesystem::path> json =
        options.decay.json && *options.decay.json != "-" ? options.decay.json : std::nullopt;
    const Named written[] = {{"OUTPUT", options.render.output},
                             {"--state-out", options.stateOut},
                             {"--plot", options.decay.plot},
                             {"--analyze-json", json}};
    for (std::size_t i = 0; i < std::size(written); ++i) {
        const Named& w = written[i];
        if (!w.path) continue;
        for (const Named& r : read) {
            if (r.path && sameFile(*w.path, *r.path)) {
                throw Failure(std::string(w.role) + " " + w.path->string() + " is the " + r.role +
                              " file; writing it would destroy the input");
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (written[j].path && sameFile(*w.path, *written[j].path)) {
                throw Failure(std::string(w.role) + " " + w.path->string() + " is the " +
                              written[j].role + " file; give each its own name");
            }
        }
    }
}

void warn(const std::string& text) {
    std::fprintf(stderr, "quorvane-render: warning: %s\n", text.c_str());
}

// What every mode that touches a file does first.
void prepare(const Options& options) {
    refuseSharedFiles(options);
    // The measurement's files are written after the render: a name that can
    // never be written (a folder, a device, a link to nothing) is refused now,
    // not after a render that is then thrown away.
    if (options.decay.plot) fileToWrite(*options.decay.plot, "--plot");
    if (options.decay.json && *options.decay.json != "-") fileToWrite(*options.decay.json, "--analyze-json");
    // The drawing module is loaded now, so that a missing one stops the run
    // before anything is rendered or measured.
    if (options.decay.plot) loadPlotModule();
}

std::filesystem::path pluginPath(const Options& options) {
    return options.session.plugin ? *options.session.plugin : findDefaultPlugin();
}

// The settings in a host's order: a saved state or a factory preset, then each --set.
void applySettings(PluginSession& plugin, const SessionOptions& session) {
    if (session.stateIn) loadStateFile(plugin, *session.stateIn, session.program);
    if (session.preset) applyFactoryPreset(plugin, *session.preset);
    for (const Setting& setting : session.settings) {
        plugin.setParameter(plugin.findParameter(setting.name), setting.value);
    }
}

// --state-out, written now and put in place with the run's other files, or alone.
void stageState(PluginSession& plugin, const Options& options, StagedFiles& written) {
    if (!options.stateOut) return;
    const SessionOptions& session = options.session;
    const std::vector<unsigned char> bytes = stateFileBytes(
        plugin, *options.stateOut,
        session.preset ? std::optional<std::string>(session.preset->name) : std::nullopt);
    const StagedFile& stateFile = written.stage(*options.stateOut, "--state-out");
    writeAll(stateFile.descriptor(), bytes.data(), bytes.size(), options.stateOut->string());
}

// What a render tells when it is done: the closing line and the warnings.
struct RenderReport {
    RenderTotals totals;
    double elapsedSeconds = 0.0;
    std::int64_t nonFiniteSamples = 0;
    std::int64_t clippedSamples = 0;
    std::string shortfall;  // how the input fell short of its header, if it did
    std::filesystem::path finished;  // OUTPUT, complete under its temporary name
};

void tell(const Options& options, const OutputFormat& format, int sampleRate,
          const RenderReport& report) {
    const double seconds =
        static_cast<double>(report.totals.inputFrames + report.totals.tailFrames) / sampleRate;
    if (!options.quiet) {
        std::fprintf(stderr,
                     "quorvane-render: wrote %s (%s, %d Hz): %.3f s, %.3f s of it tail%s\n",
                     options.render.output->string().c_str(), describe(format).c_str(), sampleRate,
                     seconds, static_cast<double>(report.totals.tailFrames) / sampleRate,
                     speedText(seconds, report.elapsedSeconds).c_str());
    }
    if (!report.shortfall.empty()) {
        warn("input " + options.render.input->string() + " is cut short: " + report.shortfall +
             "; rendered what is there");
    }
    if (report.nonFiniteSamples > 0) {
        warn(std::to_string(report.nonFiniteSamples) +
             " samples from the plug-in were NaN or infinite; " +
             (format.format == SampleFormat::float32 ? "they are in the file as they came"
                                                     : "they were written as 0"));
    }
    if (report.clippedSamples > 0) {
        warn(std::to_string(report.clippedSamples) +
             " samples went past full scale and were clipped; --format float keeps them");
    }
}

// The render itself, into OUTPUT, staged among the run's files.
template <typename Sample>
RenderReport renderOutput(PluginSession& plugin, SoundReader<Sample>* reader,
                          const Options& options, const OutputFormat& format, int sampleRate,
                          StagedFiles& written) {
    const std::int32_t blockSize = options.session.blockSize;
    std::unique_ptr<Source<Sample>> source;
    if (reader) {
        source = std::make_unique<FileSource<Sample>>(*reader);
    } else {
        source = std::make_unique<ImpulseSource<Sample>>();
    }
    const TailRule tail = options.render.tailSeconds
                              ? TailRule::fixed(*options.render.tailSeconds, sampleRate)
                              : TailRule::untilQuiet(sampleRate);
    SoundWriter<Sample> writer(written, *options.render.output, format, sampleRate, blockSize,
                               outputLength(*source, tail));
    Progress progress(!options.quiet && isTerminal(stderr), source->frames(), sampleRate);
    plugin.resume();
    const RenderTotals totals = renderThrough(plugin, *source, writer, blockSize, tail, progress);
    plugin.suspend();
    progress.finish();
    writer.finish();
    const std::int64_t samples = 2 * writer.framesWritten();
    if (samples > 0 && writer.nonFiniteSamples() == samples) {
        throw Failure("every sample the plug-in gave is NaN or infinite; nothing written");
    }
    const std::filesystem::path finished = writer.complete();
    return {totals, progress.elapsedSeconds(), writer.nonFiniteSamples(), writer.clippedSamples(),
            reader ? reader->shortfall() : std::string(), finished};
}

// The render mode for one sample type: the one place the render's sample type
// is chosen for the reader, the render loop, the writer and the plug-in's call.
template <typename Sample>
int renderAs(const Options& given) {
    prepare(given);
    Options options = given;
    watchSignals();  // before the scratch folder, which a signal must remove too
    std::optional<ScratchResponse> scratch;
    if (options.render.impulse && !options.render.output && options.decay.any()) {
        scratch.emplace();
        options.render.output = scratch->file();
        options.quiet = true;  // nothing is written that a closing line could name
    }
    // The instance comes first, as in a host, before any file is touched.
    PluginSession plugin(pluginPath(options), options.session.precision);
    std::unique_ptr<SoundReader<Sample>> reader;
    if (options.render.input) {
        reader = std::make_unique<SoundReader<Sample>>(*options.render.input,
                                                       options.session.blockSize);
    }
    const OutputFormat format =
        chooseOutputFormat(*options.render.output, options.render.type, options.render.format);
    const int sampleRate = reader ? reader->rate() : options.render.impulseRate.value_or(impulseRate);
    plugin.setUp(sampleRate, options.session.blockSize);
    applySettings(plugin, options.session);
    StagedFiles written;
    stageState(plugin, options, written);
    const RenderReport report =
        renderOutput(plugin, reader.get(), options, format, sampleRate, written);
    // OUTPUT is measured where it lies complete, not yet in place: should the
    // measurement or its files fail, no file is replaced.
    if (options.decay.any()) {
        reportDecay(options.decay, report.finished,
                    scratch ? "the impulse response" : options.render.output->string(), written);
    }
    written.install();
    tell(options, format, sampleRate, report);
    return 0;
}

int renderFile(const Options& options) {
    if (options.session.precision == Precision::float64) return renderAs<double>(options);
    return renderAs<float>(options);
}

// The modes that set the plug-in up and render nothing: --list, --state-out alone.
int settingsOnly(const Options& options, bool list) {
    prepare(options);
    watchSignals();
    const std::filesystem::path library = pluginPath(options);
    PluginSession plugin(library, options.session.precision);
    plugin.setUp(impulseRate, options.session.blockSize);
    applySettings(plugin, options.session);
    if (list) printParameters(plugin, library.string());
    StagedFiles written;
    stageState(plugin, options, written);
    written.install();
    if (options.stateOut && !options.quiet) {
        std::fprintf(stderr, "quorvane-render: saved the state to %s\n",
                     options.stateOut->string().c_str());
    }
    return 0;
}

int showHelp(const Options&) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
}

int showVersion(const Options&) {
    std::fputs(versionText().c_str(), stdout);
    return 0;
}

int listPresets(const Options&) {
    std::fputs(factoryPresetTable().c_str(), stdout);
    return 0;
}

int analyze(const Options& options) {
    prepare(options);
    watchSignals();  // its --plot and --analyze-json are staged files too
    StagedFiles written;
    reportDecay(options.decay, *options.analyzeInput, std::nullopt, written);
    written.install();
    return 0;
}

int compare(const Options& options) {
    prepare(options);
    watchSignals();  // its --plot and --analyze-json are staged files too
    StagedFiles written;
    compareDecays(options.decay, options.compareInputs, written);
    written.install();
    return 0;
}

int exportPresets(const Options& options) {
    prepare(options);
    watchSignals();
    PluginSession plugin(pluginPath(options), options.session.precision);
    plugin.setUp(impulseRate, options.session.blockSize);
    exportFactoryPresets(plugin, *options.presetFolder);
    return 0;
}

// The first process renders nothing itself: each process it starts renders
// its one file, quietly, as a single render would, and exits with its status.
int batch(const Options& options) {
    return runBatch(*options.batch, [&options](const std::filesystem::path& input,
                                               const std::filesystem::path& output) {
        Options one = options;
        one.mode = Mode::render;
        one.batch.reset();
        one.render.input = input;
        one.render.output = output;
        one.quiet = true;
        return reportingFailures([&one] { return renderFile(one); });
    });
}

}  // namespace

int runMode(const Options& options) {
    switch (options.mode) {
        case Mode::help:
            return showHelp(options);
        case Mode::version:
            return showVersion(options);
        case Mode::listPresets:
            return listPresets(options);
        case Mode::batch:
            return batch(options);
        case Mode::analyze:
            return analyze(options);
        case Mode::compare:
            return compare(options);
        case Mode::exportPresets:
            return exportPresets(options);
        case Mode::listParameters:
            return settingsOnly(options, true);
        case Mode::saveState:
            return settingsOnly(options, false);
        case Mode::render:
            return renderFile(options);
    }
    return 0;
}

int reportingFailures(const std::function<int()>& body) {
    try {
        return body();
    } catch (const UsageError& e) {
        std::fprintf(stderr, "quorvane-render: %s (see --help)\n", e.what());
        return 2;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quorvane-render: not enough memory; nothing written\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane-render: %s\n", e.what());
        return 1;
    }
}

}  // namespace render
