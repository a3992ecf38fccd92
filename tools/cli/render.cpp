// quorvane-render: renders a sound file, or the impulse response, through the
// plug-in library as a VST 2.4 host drives it, and writes the result.
//
// Map of tools/: options (the command line), plugin_session (loading and
// driving the effect), renderer (the block loop and the automatic tail),
// sound_file (libsndfile reading and writing in large buffered blocks, with the
// sample checks), background (the thread those blocks are read and written
// on), staged_file (temporary-then-rename output, and what a name may be
// written through), progress (the bar), platform (signals, temporary files,
// terminal, loading a module), failure (the two kinds of error and their exit
// statuses). The decay measurement: analysis, decay_report, and plot, whose
// Cairo drawing is the module plot_module, loaded only for --plot.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/failure.h"
#include "cli/options.h"
#include "base/terminal.h"
#include "render/signals.h"
#include "render/temporary_file.h"
#include "analysis/plot.h"
#include "render/plugin_session.h"
#include "presets/preset_state.h"
#include "render/progress.h"
#include "render/renderer.h"
#include "render/sound_file.h"
#include "render/staged_file.h"

namespace render {
namespace {

constexpr int impulseRate = 44100;
// The largest state taken from a file for a plug-in whose state may be of any
// length: far beyond any plug-in's settings, short of a sound file named by mistake.
constexpr std::uintmax_t largestStateBytes = 64u << 20;
// Renders quicker than this, or of less sound, are over before their speed can
// be told from the fixed costs of starting and syncing the file.
constexpr double shortestTimedSeconds = 0.02;
constexpr double shortestTimedSoundSeconds = 1.0;

// The plug-in's state: `fixedSize` bytes exactly when it has one size, else the
// whole file, up to largestStateBytes.
std::vector<unsigned char> readStateFile(const std::filesystem::path& path,
                                         std::size_t fixedSize) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) throw Failure("state file not found: " + path.string());
    if (!std::filesystem::is_regular_file(status)) {
        throw Failure("state file " + path.string() + " is not a file");
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw Failure("cannot read " + path.string() + ": " + error.message());
    if (fixedSize > 0 && size != fixedSize) {
        throw Failure("state file " + path.string() + " is " + std::to_string(size) +
                      " bytes; the plug-in's state is " + std::to_string(fixedSize) + " bytes");
    }
    if (size == 0) throw Failure("state file " + path.string() + " is empty");
    if (size > largestStateBytes) {
        throw Failure("state file " + path.string() + " is " + std::to_string(size) +
                      " bytes, more than the " + std::to_string(largestStateBytes >> 20) +
                      " MiB a state is taken to be at most");
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(size);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        throw Failure("cannot read " + path.string());
    }
    return bytes;
}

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
    const Named read[] = {{"INPUT", options.input}, {"--analyze", options.analyzeInput}};
    const std::optional<std::filesystem::path> json =
        options.decay.json && *options.decay.json != "-" ? options.decay.json : std::nullopt;
    const Named written[] = {{"OUTPUT", options.output},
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

int run(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (options.batch) {
        // The first process returns the batch's status; each it starts comes
        // back here to render its one file, quietly, as a single render would.
        const BatchTurn turn = runBatch(*options.batch);
        if (!turn.renderOne) return turn.exitStatus;
        options.input = turn.input;
        options.output = turn.output;
        options.quiet = true;
    }
    if (options.listPresets) {
        std::fputs(factoryPresetTable().c_str(), stdout);
        return 0;
    }
    refuseSharedFiles(options);
    // The drawing module is loaded now, so that a missing one stops the run
    // before anything is rendered or measured.
    if (options.decay.plot) loadPlotModule();
    if (options.analyzeInput) {
        reportDecay(options.decay, *options.analyzeInput);
        return 0;
    }
    std::optional<ScratchResponse> scratch;
    if (options.impulse && !options.output && options.decay.any()) {
        scratch.emplace();
        options.output = scratch->file();
        options.quiet = true;  // nothing is written that a closing line could name
    }
    watchSignals();

    // The instance comes first, as in a host, before any file is touched.
    const std::filesystem::path library = options.plugin ? *options.plugin : findDefaultPlugin();
    PluginSession plugin(library, options.precision);
    std::unique_ptr<SoundReader> reader;
    if (options.input) reader = std::make_unique<SoundReader>(*options.input, options.blockSize);
    std::optional<OutputFormat> format;
    if (options.output) format = chooseOutputFormat(*options.output, options.type, options.format);
    const int sampleRate = reader ? reader->rate() : options.impulseRate.value_or(impulseRate);

    plugin.setUp(sampleRate, options.blockSize);
    if (options.exportPresets) {
        exportFactoryPresets(plugin, *options.exportPresets);
        return 0;
    }
    if (options.stateIn && holdsPreset(*options.stateIn)) {
        loadPreset(plugin, *options.stateIn, options.program);
    } else if (options.stateIn) {
        plugin.setState(readStateFile(*options.stateIn, plugin.fixedStateSize()),
                        options.stateIn->string());
    }
    if (options.preset) applyFactoryPreset(plugin, *options.preset);
    for (const Setting& setting : options.settings) {
        plugin.setParameter(plugin.findParameter(setting.name), setting.value);
    }
    if (options.list) printParameters(plugin, library.string());

    std::optional<StagedFile> stateFile;
    if (options.stateOut) {
        const std::vector<unsigned char> bytes = stateFileBytes(
            plugin, *options.stateOut,
            options.preset ? std::optional<std::string>(options.preset->name) : std::nullopt);
        stateFile.emplace(*options.stateOut, "--state-out");
        writeAll(stateFile->descriptor(), bytes.data(), bytes.size(), options.stateOut->string());
    }

    if (options.output) {
        SoundWriter writer(*options.output, *format, sampleRate, options.blockSize);
        std::unique_ptr<Source> source;
        if (reader) {
            source = std::make_unique<FileSource>(*reader);
        } else {
            source = std::make_unique<ImpulseSource>();
        }
        const TailRule tail = options.tailSeconds
                                  ? TailRule::fixed(*options.tailSeconds, sampleRate)
                                  : TailRule::untilQuiet(sampleRate);
        Progress progress(!options.quiet && isTerminal(stderr), source->frames(), sampleRate);
        plugin.resume();
        const RenderTotals totals = renderThrough(plugin, *source, writer, options.precision,
                                                  options.blockSize, tail, progress);
        plugin.suspend();
        progress.finish();
        writer.finish();
        const std::int64_t samples = 2 * writer.framesWritten();
        if (samples > 0 && writer.nonFiniteSamples() == samples) {
            throw Failure("every sample the plug-in gave is NaN or infinite; nothing written");
        }
        writer.commit();
        if (stateFile) stateFile->commit();

        const double seconds =
            static_cast<double>(totals.inputFrames + totals.tailFrames) / sampleRate;
        if (!options.quiet) {
            std::fprintf(stderr,
                         "quorvane-render: wrote %s (%s, %d Hz): %.3f s, %.3f s of it tail%s\n",
                         options.output->string().c_str(), describe(*format).c_str(), sampleRate,
                         seconds, static_cast<double>(totals.tailFrames) / sampleRate,
                         speedText(seconds, progress.elapsedSeconds()).c_str());
        }
        if (reader && !reader->shortfall().empty()) {
            warn("input " + options.input->string() + " is cut short: " + reader->shortfall() +
                 "; rendered what is there");
        }
        if (writer.nonFiniteSamples() > 0) {
            warn(std::to_string(writer.nonFiniteSamples()) +
                 " samples from the plug-in were NaN or infinite; " +
                 (format->format == SampleFormat::float32 ? "they are in the file as they came"
                                                          : "they were written as 0"));
        }
        if (writer.clippedSamples() > 0) {
            warn(std::to_string(writer.clippedSamples()) +
                 " samples went past full scale and were clipped; --format float keeps them");
        }
        if (options.decay.any()) {
            reportDecay(options.decay, *options.output,
                        scratch ? std::optional<std::string>("the impulse response") : std::nullopt);
        }
    } else if (stateFile) {
        stateFile->commit();
        if (!options.quiet) {
            std::fprintf(stderr, "quorvane-render: saved the state to %s\n",
                         options.stateOut->string().c_str());
        }
    }
    return 0;
}

}  // namespace
}  // namespace render

int main(int argc, char** argv) {
    try {
        return render::run(argc, argv);
    } catch (const render::UsageError& e) {
        std::fprintf(stderr, "quorvane-render: %s (see --help)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane-render: %s\n", e.what());
        return 1;
    }
}
