// Parsing and checking the command line; every message names the option at fault.
#include "cli/options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "analysis/plot.h"
#include "base/failure.h"
#include "names.h"

namespace render {
namespace {

constexpr std::int32_t largestBlock = 1 << 20;
// The message in parseTail spells this limit out as 3600, so the two have to change together.
constexpr double longestTailSeconds = 3600.0;
constexpr int largestJobCount = 1024;

// A whole decimal number, all of the text.
std::optional<long long> wholeNumber(const std::string& text) {
    // strtoll on an empty text stops at once on the terminating null and gives 0, which the test
    // of the end below would accept as a number.
    if (text.empty()) return std::nullopt;
    // strtoll sets errno on overflow but never clears it, so a stale error would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Three refusals: a number too large for long long, leftover text as in "12x", and the leading
    // space that strtoll would skip. The cast is needed because isspace is undefined for a
    // negative char.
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
    // strtod also reads "nan", refused here. A number too large comes back as infinity, which the
    // range tests of parseSetting and parseTail turn away.
    if (*end != '\0' || std::isnan(value)) return std::nullopt;
    return value;
}

// Spaces around the name and the value are left out alike: "Regen = 0.5" is Regen=0.5.
Setting parseSetting(const std::string& text) {
    // Splits at the last '=', so a parameter name may hold one itself: "A=B=0.5" sets "A=B" to
    // 0.5.
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos || vsthost::trimmed(text.substr(0, equals)).empty()) {
        throw UsageError("--set wants NAME=VALUE, not " + text);
    }
    Setting setting;
    setting.name = vsthost::trimmed(text.substr(0, equals));
    // Trimmed before the conversion because realNumber refuses a leading space.
    const std::string valueText = vsthost::trimmed(text.substr(equals + 1));
    if (valueText.empty()) throw UsageError("--set " + setting.name + ": no value given");
    const std::optional<double> value = realNumber(valueText);
    if (!value) throw UsageError("--set " + setting.name + ": " + valueText + " is not a number");
    // Phrased as "not within the range" so that anything that compares false, such as a NaN, is
    // refused too.
    if (!(*value >= 0.0 && *value <= 1.0)) {
        throw UsageError("--set " + setting.name + ": " + valueText + " is outside 0 to 1");
    }
    // The range survives the narrowing: 0 and 1 are exact as floats, and rounding cannot pass
    // them.
    setting.value = static_cast<float>(*value);
    return setting;
}

std::int32_t parseBlock(const std::string& text) {
    const auto n = wholeNumber(text);
    // The range is tested on the long long, before the cast, so a huge number is refused rather
    // than wrapped into a small one. The other whole-number parsers do the same.
    if (!n || *n < 1 || *n > largestBlock) {
        throw UsageError("--block wants a frame count from 1 to " + std::to_string(largestBlock) +
                         ", not " + text);
    }
    return static_cast<std::int32_t>(*n);
}

double parseTail(const std::string& text) {
    const auto seconds = realNumber(text);
    // Zero is accepted and is not the same as leaving --tail out, which keeps tailSeconds empty.
    if (!seconds || !(*seconds >= 0.0 && *seconds <= longestTailSeconds)) {
        throw UsageError("--tail wants seconds from 0 to 3600, not " + text);
    }
    return *seconds;
}

int parseRate(const std::string& text) {
    const auto n = wholeNumber(text);
    if (!n || *n < lowestRate || *n > highestRate) {
        throw UsageError("--rate wants a sample rate in Hz from " + std::to_string(lowestRate) + " to " +
                         std::to_string(highestRate) + ", not " + text);
    }
    return static_cast<int>(*n);
}

// Checks only that the number is at least 1 and fits 32 bits; whether the bank has such a program
// is not known here.
std::int32_t parseProgram(const std::string& text) {
    const auto n = wholeNumber(text);
    if (!n || *n < 1 || *n > INT32_MAX) {
        throw UsageError("--program wants a program number from 1, not " + text);
    }
    return static_cast<std::int32_t>(*n);
}

int parseJobs(const std::string& text) {
    const auto n = wholeNumber(text);
    // Zero is refused, which leaves it free for batchFrom to pass on as "no -j given".
    if (!n || *n < 1 || *n > largestJobCount) {
        throw UsageError("-j wants a number of files at once from 1 to " +
                         std::to_string(largestJobCount) + ", not " + text);
    }
    return static_cast<int>(*n);
}

FileType parseType(const std::string& name) {
    const std::optional<FileType> type = fileTypeNamed(name);
    // The names in the message are written by hand, so a type added to fileTypeNamed has to be
    // added here as well.
    if (!type) throw UsageError("--type wants wav, aiff or flac, not " + name);
    return *type;
}

SampleFormat parseFormat(const std::string& name) {
    const std::optional<SampleFormat> format = sampleFormatNamed(name);
    if (!format) throw UsageError("--format wants pcm16, pcm24 or float, not " + name);
    return *format;
}

// Looks only at the name, so a wrong ending is reported while the command line is read, before any
// mode is chosen.
std::filesystem::path parsePlot(const std::string& name) {
    if (!plotFormatFor(name)) {
        throw UsageError("--plot wants a file name ending in .png or .svg, not " + name);
    }
    return name;
}

Precision parsePrecision(const std::string& text) {
    // Compares the text itself, not a number: "032" or "32.0" is refused.
    if (text == "32") return Precision::float32;
    if (text == "64") return Precision::float64;
    throw UsageError("--precision wants 32 or 64, not " + text);
}

// Walks argv; an option's value comes as the next argument or after '='.
class Arguments {
public:
    Arguments(int argc, char** argv) : count(argc), values(argv) {}

    // Steps to the next argument and splits "--name=value" into current and attached; false once
    // argv is used up. Position starts at 0 and is raised first, so the program's name is skipped.
    bool next() {
        if (++position >= count) return false;
        current = values[position];
        // Cleared for each argument, or the value of an earlier "--name=value" would pass to the
        // next option.
        attached.reset();
        // A bare "--" is too short to be split, and short options never are: "-j=4" stays whole
        // and matches no entry. After "--" a file name with '=' in it is kept intact.
        if (!optionsEnded && current.size() > 2 && current.compare(0, 2, "--") == 0) {
            // The first '=' here, against the last in parseSetting: "--set=Regen=0.5" becomes
            // "--set" with the value "Regen=0.5".
            const std::size_t equals = current.find('=');
            if (equals != std::string::npos) {
                attached = current.substr(equals + 1);
                current = current.substr(0, equals);
            }
        }
        return true;
    }
    const std::string& text() const { return current; }
    // A lone "-" is too short to count as an option and is taken as a file.
    bool isOption() const { return !optionsEnded && current.size() > 1 && current[0] == '-'; }
    void endOptions() { optionsEnded = true; }

    // Gives the current option's value, using up the following argument if none is attached, so a
    // handler calls it once. The argument is taken whatever it looks like: "--analyze-json -"
    // yields "-". An attached value may be empty, as in "--plot=", and then nothing more is read.
    std::string value() {
        if (attached) return *attached;
        if (position + 1 >= count) throw UsageError(current + " needs a value");
        // Only position moves; current still holds the option's name, so handlers may call text()
        // and value() in either order.
        return values[++position];
    }
    // For options that are plain switches: "--quiet=1" is an error, not a silently dropped value.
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


// The command line as read, before the mode is chosen from it.
struct CommandLine {
    Options options;
    // In command-line order; their meaning depends on the other options, so it is settled by
    // placeFiles or batchFrom only after everything is read.
    std::vector<std::filesystem::path> files;
    std::optional<std::filesystem::path> outputDir;
    // Empty unless given, so that parseOptions can refuse -j without --output-dir.
    std::optional<int> jobs;
    bool overwrite = false;
    bool list = false;
    bool listPresets = false;
    bool compare = false;
};

// What an option does to the command line: each takes its value from `args`
// (or refuses one).
using OptionHandler = void (*)(Arguments& args, CommandLine& line);

struct OptionEntry {
    const char* name;
    const char* shortName;  // or null
    OptionHandler take;
};

// One row per option; readCommandLine looks names up here and runs the handler. A handler calls
// either value() or refuseValue(), otherwise an attached value would go unnoticed. Repeats differ:
// --set adds to a list, options through setOnce are refused, and for the others with a value the
// last wins, so "--block 256 --block 512" leaves 512. The --preset row keeps a pointer, so the
// preset must outlive the Options.
const OptionEntry optionTable[] = {
    {"--help", "-h", [](Arguments& a, CommandLine& c) { a.refuseValue(); c.options.mode = Mode::help; }},
    {"--version", nullptr, [](Arguments& a, CommandLine& c) { a.refuseValue(); c.options.mode = Mode::version; }},
    {"--impulse", nullptr, [](Arguments& a, CommandLine& c) { a.refuseValue(); c.options.render.impulse = true; }},
    {"--list", nullptr, [](Arguments& a, CommandLine& c) { a.refuseValue(); c.list = true; }},
    {"--quiet", "-q", [](Arguments& a, CommandLine& c) { a.refuseValue(); c.options.quiet = true; }},
    {"--plugin", nullptr, [](Arguments& a, CommandLine& c) { setOnce(c.options.session.plugin, a.text(), a.value()); }},
    {"--set", nullptr, [](Arguments& a, CommandLine& c) { c.options.session.settings.push_back(parseSetting(a.value())); }},
    {"--state-in", nullptr, [](Arguments& a, CommandLine& c) { setOnce(c.options.session.stateIn, a.text(), a.value()); }},
    {"--state-out", nullptr, [](Arguments& a, CommandLine& c) { setOnce(c.options.stateOut, a.text(), a.value()); }},
    {"--precision", nullptr, [](Arguments& a, CommandLine& c) { c.options.session.precision = parsePrecision(a.value()); }},
    {"--block", nullptr, [](Arguments& a, CommandLine& c) { c.options.session.blockSize = parseBlock(a.value()); }},
    {"--tail", nullptr, [](Arguments& a, CommandLine& c) { c.options.render.tailSeconds = parseTail(a.value()); }},
    {"--rate", nullptr, [](Arguments& a, CommandLine& c) { c.options.render.impulseRate = parseRate(a.value()); }},
    {"--type", nullptr, [](Arguments& a, CommandLine& c) { c.options.render.type = parseType(a.value()); }},
    {"--format", nullptr, [](Arguments& a, CommandLine& c) { c.options.render.format = parseFormat(a.value()); }},
    {"--preset", nullptr, [](Arguments& a, CommandLine& c) { c.options.session.preset = &factoryPresetNamed(a.value()); }},
    {"--list-presets", nullptr, [](Arguments& a, CommandLine& c) { a.refuseValue(); c.listPresets = true; }},
    {"--program", nullptr, [](Arguments& a, CommandLine& c) { c.options.session.program = parseProgram(a.value()); }},
    {"--export-presets", nullptr, [](Arguments& a, CommandLine& c) { c.options.presetFolder = a.value(); }},
    {"--output-dir", nullptr, [](Arguments& a, CommandLine& c) { c.outputDir = a.value(); }},
    {"--jobs", "-j", [](Arguments& a, CommandLine& c) { c.jobs = parseJobs(a.value()); }},
    {"--overwrite", nullptr, [](Arguments& a, CommandLine& c) { a.refuseValue(); c.overwrite = true; }},
    {"--analyze", nullptr, [](Arguments& a, CommandLine& c) { a.refuseValue(); c.options.decay.table = true; }},
    {"--analyze-json", nullptr, [](Arguments& a, CommandLine& c) { c.options.decay.json = a.value(); }},
    {"--plot", nullptr, [](Arguments& a, CommandLine& c) { c.options.decay.plot = parsePlot(a.value()); }},
    {"--compare", nullptr, [](Arguments& a, CommandLine& c) { a.refuseValue(); c.compare = true; }},
};

// Reads every argument; stops at --help or --version, which want nothing else.
CommandLine readCommandLine(int argc, char** argv) {
    CommandLine line;
    Arguments args(argc, argv);
    while (args.next()) {
        // A reference into args, good until the next call of next(); the files list takes a copy.
        const std::string& a = args.text();
        if (a == "--") {
            args.endOptions();
            continue;
        }
        if (!args.isOption()) {
            line.files.emplace_back(a);
            continue;
        }
        const OptionEntry* entry = nullptr;
        for (const OptionEntry& candidate : optionTable) {
            // Names must match in full; abbreviations are unknown options.
            if (a == candidate.name || (candidate.shortName && a == candidate.shortName)) {
                entry = &candidate;
            }
        }
        if (!entry) throw UsageError("unknown option " + a);
        entry->take(args, line);
        // What follows is not even read, so it cannot cause an error; a bad option before --help
        // still does.
        if (line.options.mode == Mode::help || line.options.mode == Mode::version) break;
    }
    return line;
}

// Options that would have every render of a batch write the same file, or
// that render no files at all, do not go with --output-dir.
BatchRequest batchFrom(const CommandLine& line) {
    const Options& options = line.options;
    // Picks the first clash in this order, so the message names one even when several are given:
    // --impulse with --list reports --impulse.
    const char* clash = options.render.impulse ? "--impulse"
                        : line.list            ? "--list"
                        : options.stateOut     ? "--state-out"
                        : options.decay.any()  ? "--analyze, --analyze-json and --plot"
                        : line.compare         ? "--compare"
                        : line.listPresets     ? "--list-presets"
                        : options.presetFolder ? "--export-presets"
                                               : nullptr;
    if (clash) throw UsageError(std::string(clash) + " cannot go with --output-dir");
    if (line.files.empty()) throw UsageError("--output-dir wants the INPUT files to render");
    // The values go by position and must follow the order of BatchRequest. outputDir is
    // dereferenced unchecked: parseOptions calls this only when it is set. Zero jobs stands for
    // "not given".
    return BatchRequest{*line.outputDir, line.files, line.jobs.value_or(0), line.overwrite,
                        options.quiet, options.render.type};
}

// The files of a run that renders nothing or one file: what they are to it.
void placeFiles(CommandLine& line) {
    Options& o = line.options;
    const std::vector<std::filesystem::path>& files = line.files;
    // The order of the branches matters: each one relies on those above having been ruled out.
    // Modes that render nothing come first, then --impulse, then plain files.
    if (line.list) {
        if (!files.empty() || o.render.impulse) {
            throw UsageError("--list prints the parameters only; give no files or --impulse");
        }
    } else if (line.listPresets || o.presetFolder) {
        if (!files.empty() || o.render.impulse) {
            throw UsageError(std::string(line.listPresets ? "--list-presets" : "--export-presets") +
                             " renders nothing; give no files or --impulse");
        }
    } else if (line.compare) {
        if (files.empty() || o.render.impulse) {
            throw UsageError("--compare measures the FILEs it is given and renders nothing; "
                             "give them, and no --impulse");
        }
        o.compareInputs = files;
    } else if (o.render.impulse && files.empty() && o.decay.any()) {
        // Measured only: the response is rendered into a scratch file.
    } else if (o.render.impulse) {
        // Also reached with a measurement option and one file: the response is then written to
        // that file and measured.
        if (files.size() != 1) throw UsageError("--impulse wants one file: the OUTPUT");
        // The response needs no INPUT, so the single file is the OUTPUT, unlike in the measuring
        // branch below, where a single file is read.
        o.render.output = files[0];
    } else if (o.decay.any() && files.size() <= 1) {
        // Two files do not come here: "--analyze in.wav out.wav" falls to the next branch, a
        // render whose OUTPUT is measured.
        if (files.empty()) {
            throw UsageError("--analyze, --analyze-json and --plot want a FILE to measure, or "
                             "INPUT OUTPUT to render and measure the OUTPUT");
        }
        o.analyzeInput = files[0];
    } else if (files.size() == 2) {
        o.render.input = files[0];
        o.render.output = files[1];
    } else if (!(files.empty() && o.stateOut)) {
        // No files at all pass when --state-out is given; modeOf then ends at saveState. One file
        // or more than two are errors, each with its own message.
        throw UsageError(files.empty()       ? "no INPUT and OUTPUT given"
                         : files.size() == 1 ? "no OUTPUT given after " + files[0].string()
                                             : "too many files: want INPUT OUTPUT");
    }
}

// The options that go only with others, checked once the files are placed.
void checkCombinations(const CommandLine& line) {
    const Options& o = line.options;
    // Refused rather than ignored, so nobody takes it for a resampling option.
    if (o.render.impulseRate && !o.render.impulse) {
        throw UsageError("--rate applies to --impulse only: a file plays at its own rate");
    }
    if ((o.decay.any() || line.compare) && line.list) {
        throw UsageError("--list prints the parameters only; it measures no decay");
    }
    // "-" as the JSON file means standard output, where the table goes as well.
    if (o.decay.table && o.decay.json == "-") {
        throw UsageError("--analyze and --analyze-json - would both print on standard output");
    }
    if (o.session.preset && o.session.stateIn) {
        throw UsageError("--preset and --state-in both set every parameter; give one");
    }
    if (o.session.program && !o.session.stateIn) {
        throw UsageError("--program chooses a program of the bank given to --state-in");
    }
    // Depends on placeFiles having set the output. With "--analyze FILE", or an impulse that is
    // only measured, there is none and the option is refused; a batch passes because it writes
    // files of its own.
    if ((o.render.type || o.render.format) && !o.render.output && !o.batch) {
        throw UsageError("--type and --format apply to an OUTPUT file");
    }
}

// In the order the modes were always tried: the first that the command line asks for.
Mode modeOf(const CommandLine& line) {
    // Reads what batchFrom and placeFiles have filled in, so it must run after them. Where two
    // requests get this far the earlier test wins: --list-presets with --export-presets only
    // lists.
    const Options& o = line.options;
    if (o.batch) return Mode::batch;
    if (line.listPresets) return Mode::listPresets;
    if (o.analyzeInput) return Mode::analyze;
    if (line.compare) return Mode::compare;
    if (o.presetFolder) return Mode::exportPresets;
    // Tested before the fallback, so --list with --state-out is a listing and not saveState.
    if (line.list) return Mode::listParameters;
    // The impulse is tested on its own because one that is only measured has no output.
    if (o.render.output || o.render.impulse) return Mode::render;
    // What remains is a run without files, which placeFiles lets through only for --state-out.
    return Mode::saveState;
}

}  // namespace

// Works in fixed steps: read all arguments, give the files their roles (batchFrom or placeFiles),
// check the combinations, then derive the mode. The later steps test fields that the earlier ones
// fill, so they cannot be swapped.
Options parseOptions(int argc, char** argv) {
    CommandLine line = readCommandLine(argc, argv);
    // Leaves before the checks, so --help works without any files. Until modeOf runs, the mode
    // differs from its default only for these two.
    if (line.options.mode == Mode::help || line.options.mode == Mode::version) return line.options;
    if (line.outputDir) {
        // In a batch the files go into the request alone; render.input and render.output stay
        // empty.
        line.options.batch = batchFrom(line);
    } else if (line.jobs || line.overwrite) {
        throw UsageError(std::string(line.jobs ? "-j" : "--overwrite") +
                         " applies to a batch: give --output-dir DIR and the INPUTs");
    } else {
        placeFiles(line);
    }
    checkCombinations(line);
    line.options.mode = modeOf(line);
    return line.options;
}

}  // namespace render
