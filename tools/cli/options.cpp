// Parsing and checking the command line; every message names the option at fault.
#include "cli/options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "base/failure.h"
#include "analysis/plot.h"

namespace render {
namespace {

constexpr std::int32_t largestBlock = 1 << 20;
constexpr double longestTailSeconds = 3600.0;
constexpr int highestRate = 1000000;
constexpr int largestJobCount = 1024;

// A whole decimal number, all of the text.
std::optional<long long> wholeNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || std::isspace(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    return value;
}

// A finite decimal number, all of the text; the C locale's decimal point.
std::optional<double> realNumber(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || std::isnan(value)) return std::nullopt;
    return value;
}

// Without the spaces at either end.
std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

// Spaces around the name and the value are left out alike: "Regen = 0.5" is Regen=0.5.
Setting parseSetting(const std::string& text) {
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos || trimmed(text.substr(0, equals)).empty()) {
        throw UsageError("--set wants NAME=VALUE, not " + text);
    }
    Setting setting;
    setting.name = trimmed(text.substr(0, equals));
    const std::string valueText = trimmed(text.substr(equals + 1));
    if (valueText.empty()) throw UsageError("--set " + setting.name + ": no value given");
    const std::optional<double> value = realNumber(valueText);
    if (!value) throw UsageError("--set " + setting.name + ": " + valueText + " is not a number");
    if (!(*value >= 0.0 && *value <= 1.0)) {
        throw UsageError("--set " + setting.name + ": " + valueText + " is outside 0 to 1");
    }
    setting.value = static_cast<float>(*value);
    return setting;
}

std::int32_t parseBlock(const std::string& text) {
    const auto n = wholeNumber(text);
    if (!n || *n < 1 || *n > largestBlock) {
        throw UsageError("--block wants a frame count from 1 to " + std::to_string(largestBlock) +
                         ", not " + text);
    }
    return static_cast<std::int32_t>(*n);
}

double parseTail(const std::string& text) {
    const auto seconds = realNumber(text);
    if (!seconds || !(*seconds >= 0.0 && *seconds <= longestTailSeconds)) {
        throw UsageError("--tail wants seconds from 0 to 3600, not " + text);
    }
    return *seconds;
}

int parseRate(const std::string& text) {
    const auto n = wholeNumber(text);
    if (!n || *n < 1 || *n > highestRate) {
        throw UsageError("--rate wants a sample rate in Hz from 1 to " +
                         std::to_string(highestRate) + ", not " + text);
    }
    return static_cast<int>(*n);
}

std::int32_t parseProgram(const std::string& text) {
    const auto n = wholeNumber(text);
    if (!n || *n < 1 || *n > INT32_MAX) {
        throw UsageError("--program wants a program number from 1, not " + text);
    }
    return static_cast<std::int32_t>(*n);
}

int parseJobs(const std::string& text) {
    const auto n = wholeNumber(text);
    if (!n || *n < 1 || *n > largestJobCount) {
        throw UsageError("-j wants a number of files at once from 1 to " +
                         std::to_string(largestJobCount) + ", not " + text);
    }
    return static_cast<int>(*n);
}

// Options that would have every render of a batch write the same file, or
// that render no files at all, do not go with --output-dir.
BatchRequest batchFrom(const Options& options, const std::filesystem::path& outputDir,
                       const std::vector<std::filesystem::path>& inputs, int jobs, bool overwrite) {
    const char* clash = options.impulse         ? "--impulse"
                        : options.list          ? "--list"
                        : options.stateOut      ? "--state-out"
                        : options.decay.any()   ? "--analyze, --analyze-json and --plot"
                        : options.listPresets   ? "--list-presets"
                        : options.exportPresets ? "--export-presets"
                                                : nullptr;
    if (clash) throw UsageError(std::string(clash) + " cannot go with --output-dir");
    if (inputs.empty()) throw UsageError("--output-dir wants the INPUT files to render");
    return BatchRequest{outputDir, inputs, jobs, overwrite, options.quiet, options.type};
}

Precision parsePrecision(const std::string& text) {
    if (text == "32") return Precision::float32;
    if (text == "64") return Precision::float64;
    throw UsageError("--precision wants 32 or 64, not " + text);
}

// Walks argv; an option's value comes as the next argument or after '='.
class Arguments {
public:
    Arguments(int argc, char** argv) : count(argc), values(argv) {}

    bool next() {
        if (++position >= count) return false;
        current = values[position];
        attached.reset();
        if (!optionsEnded && current.size() > 2 && current.compare(0, 2, "--") == 0) {
            const std::size_t equals = current.find('=');
            if (equals != std::string::npos) {
                attached = current.substr(equals + 1);
                current = current.substr(0, equals);
            }
        }
        return true;
    }
    const std::string& text() const { return current; }
    bool isOption() const { return !optionsEnded && current.size() > 1 && current[0] == '-'; }
    void endOptions() { optionsEnded = true; }

    std::string value() {
        if (attached) return *attached;
        if (position + 1 >= count) throw UsageError(current + " needs a value");
        return values[++position];
    }
    void refuseValue() const {
        if (attached) throw UsageError(current + " takes no value");
    }

private:
    int count;
    char** values;
    int position = 0;
    std::string current;
    std::optional<std::string> attached;
    bool optionsEnded = false;
};

// A file option given once: a second would silently win over the first.
void setOnce(std::optional<std::filesystem::path>& option, const std::string& name,
             const std::string& value) {
    if (option) throw UsageError(name + " given twice: " + option->string() + " and " + value);
    option = value;
}

void checkDecayRequest(const Options& options) {
    if (!options.decay.any()) return;
    if (options.list) throw UsageError("--list prints the parameters only; it measures no decay");
    if (options.decay.table && options.decay.json == "-") {
        throw UsageError("--analyze and --analyze-json - would both print on standard output");
    }
}

}  // namespace

Options parseOptions(int argc, char** argv) {
    Options options;
    std::vector<std::filesystem::path> files;
    std::optional<std::filesystem::path> outputDir;
    std::optional<int> jobs;
    bool overwrite = false;
    Arguments args(argc, argv);
    while (args.next()) {
        const std::string& a = args.text();
        if (a == "--") {
            args.endOptions();
        } else if (!args.isOption()) {
            files.emplace_back(a);
        } else if (a == "--help" || a == "-h") {
            args.refuseValue();
            options.help = true;
            return options;
        } else if (a == "--impulse") {
            args.refuseValue();
            options.impulse = true;
        } else if (a == "--list") {
            args.refuseValue();
            options.list = true;
        } else if (a == "--quiet" || a == "-q") {
            args.refuseValue();
            options.quiet = true;
        } else if (a == "--plugin") {
            setOnce(options.plugin, a, args.value());
        } else if (a == "--set") {
            options.settings.push_back(parseSetting(args.value()));
        } else if (a == "--state-in") {
            setOnce(options.stateIn, a, args.value());
        } else if (a == "--state-out") {
            setOnce(options.stateOut, a, args.value());
        } else if (a == "--precision") {
            options.precision = parsePrecision(args.value());
        } else if (a == "--block") {
            options.blockSize = parseBlock(args.value());
        } else if (a == "--tail") {
            options.tailSeconds = parseTail(args.value());
        } else if (a == "--rate") {
            options.impulseRate = parseRate(args.value());
        } else if (a == "--type") {
            const std::string name = args.value();
            options.type = fileTypeNamed(name);
            if (!options.type) throw UsageError("--type wants wav, aiff or flac, not " + name);
        } else if (a == "--format") {
            const std::string name = args.value();
            options.format = sampleFormatNamed(name);
            if (!options.format) {
                throw UsageError("--format wants pcm16, pcm24 or float, not " + name);
            }
        } else if (a == "--preset") {
            options.preset = &factoryPresetNamed(args.value());
        } else if (a == "--list-presets") {
            args.refuseValue();
            options.listPresets = true;
        } else if (a == "--program") {
            options.program = parseProgram(args.value());
        } else if (a == "--export-presets") {
            options.exportPresets = args.value();
        } else if (a == "--output-dir") {
            outputDir = args.value();
        } else if (a == "--jobs" || a == "-j") {
            jobs = parseJobs(args.value());
        } else if (a == "--overwrite") {
            args.refuseValue();
            overwrite = true;
        } else if (a == "--analyze") {
            args.refuseValue();
            options.decay.table = true;
        } else if (a == "--analyze-json") {
            options.decay.json = args.value();
        } else if (a == "--plot") {
            options.decay.plot = args.value();
            if (!plotFormatFor(*options.decay.plot)) {
                throw UsageError("--plot wants a file name ending in .png or .svg, not " +
                                 options.decay.plot->string());
            }
        } else {
            throw UsageError("unknown option " + a);
        }
    }

    if (outputDir) {
        options.batch = batchFrom(options, *outputDir, files, jobs.value_or(0), overwrite);
    } else if (jobs || overwrite) {
        throw UsageError(std::string(jobs ? "-j" : "--overwrite") +
                         " applies to a batch: give --output-dir DIR and the INPUTs");
    } else if (options.list) {
        if (!files.empty() || options.impulse) {
            throw UsageError("--list prints the parameters only; give no files or --impulse");
        }
    } else if (options.listPresets || options.exportPresets) {
        if (!files.empty() || options.impulse) {
            throw UsageError(std::string(options.listPresets ? "--list-presets" : "--export-presets") +
                             " renders nothing; give no files or --impulse");
        }
    } else if (options.impulse && files.empty() && options.decay.any()) {
        // Measured only: the response is rendered into a scratch file.
    } else if (options.impulse) {
        if (files.size() != 1) throw UsageError("--impulse wants one file: the OUTPUT");
        options.output = files[0];
    } else if (options.decay.any() && files.size() <= 1) {
        if (files.empty()) {
            throw UsageError("--analyze, --analyze-json and --plot want a FILE to measure, or "
                             "INPUT OUTPUT to render and measure the OUTPUT");
        }
        options.analyzeInput = files[0];
    } else if (files.size() == 2) {
        options.input = files[0];
        options.output = files[1];
    } else if (!(files.empty() && options.stateOut)) {
        throw UsageError(files.empty()       ? "no INPUT and OUTPUT given"
                         : files.size() == 1 ? "no OUTPUT given after " + files[0].string()
                                             : "too many files: want INPUT OUTPUT");
    }
    if (options.impulseRate && !options.impulse) {
        throw UsageError("--rate applies to --impulse only: a file plays at its own rate");
    }
    checkDecayRequest(options);
    if (options.preset && options.stateIn) {
        throw UsageError("--preset and --state-in both set every parameter; give one");
    }
    if (options.program && !options.stateIn) {
        throw UsageError("--program chooses a program of the bank given to --state-in");
    }
    if ((options.type || options.format) && !options.output && !options.batch) {
        throw UsageError("--type and --format apply to an OUTPUT file");
    }
    return options;
}

std::string usageText() {
    return R"(Usage: quorvane-render [options] INPUT OUTPUT
       quorvane-render [options] --output-dir DIR INPUT...
       quorvane-render [options] --impulse OUTPUT
       quorvane-render [options] --list
       quorvane-render [options] --state-out FILE
       quorvane-render --analyze FILE
       quorvane-render --list-presets
       quorvane-render [options] --export-presets FOLDER

Renders a sound file through the Quorvane reverb plug-in, loaded as a VST 2.4
host loads it. INPUT is WAV, AIFF or FLAC, mono or stereo; its sample rate is
the host's. OUTPUT is stereo, of the type its extension names.

  --impulse            render the stereo impulse response (no INPUT)
  --rate HZ            sample rate for --impulse (default 44100)
  --set NAME=VALUE     set a parameter by its name (any case) to 0..1; repeatable
  --list               print each parameter's name and value as a host shows them
  --state-in FILE      load the plug-in's saved state (applied before any --set):
                       its raw state, or a .fxp program or .fxb bank as DAWs
                       save them, told apart by content
  --program N          the program of a bank to load (from 1; default: the
                       bank's current program, or its first)
  --state-out FILE     save the plug-in's state after the settings: a .fxp or
                       .fxb preset when the name ends so, else the raw state
  --preset NAME        start from a factory preset (any case; in place of
                       --state-in, before any --set)
  --list-presets       print the factory presets, their settings and decay times
  --export-presets FOLDER
                       write each factory preset as FOLDER/<name>.fxp
  --precision 32|64    processing call: 32-bit (default) or 64-bit
  --block N            frames per processing call (default 512); part of the
                       sound, as a host's buffer size is: the plug-in reads its
                       controls and sets its clock ramp once per call
  --tail SECONDS       render this long past the end of the input (default:
                       until the output, once it has sounded after the input,
                       stays below -100 dBFS for a second; at most 30 s)
  --type wav|aiff|flac output type (default: from the OUTPUT extension)
  --format pcm16|pcm24|float
                       output samples (default float; pcm24 for FLAC)
  --analyze            measure the decay of FILE, or of the OUTPUT rendered
                       (with --impulse, OUTPUT may be left out): first arrival, T60
                       from T20/T30, EDT, octave bands 125 Hz-8 kHz, L/R
                       correlation of the tail; printed on standard output
  --analyze-json FILE  write the same measurements as JSON ("-": standard output)
  --plot FILE          draw the decay curves per band, their fitted slopes and
                       T60s, and the waveform's envelope, as a 1200 x 700 PNG
                       (pixels) or SVG (points), by the extension
  --output-dir DIR     render every INPUT to DIR/<name>.<ext> (ext from --type,
                       else the input's own), each in a process of its own
  -j, --jobs N         files rendered at once with --output-dir (default: one
                       per processor)
  --overwrite          let --output-dir replace outputs that exist
  --plugin PATH        render through this VST 2.4 effect instead
  --quiet, -q          no progress bar and no closing line
  --help, -h           this text

OUTPUT and --state-out are written whole or not at all: through a symlink to
its file, never onto the INPUT, a folder, a device or a pipe.

Exit status: 0 on success; 2 for a command line it cannot take (an unknown
option, parameter or type, a value out of range); 1 for anything that fails
while running (a file, the plug-in, an interruption). On any failure no OUTPUT
and no temporary file is left behind.
)";
}

}  // namespace render
