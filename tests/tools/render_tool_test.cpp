// quorvane-render run as a user runs it: its output against the plug-in driven
// directly through the test host, its tail, its state files, and its refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plugin_host.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Interleaved samples, as a sound file holds them.
struct Sound {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;
    std::int64_t frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
};

Sound noise(std::int64_t frames, int channels, int rate, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(-0.5f, 0.5f);
    Sound sound{rate, channels, std::vector<float>(std::size_t(frames) * channels)};
    for (float& s : sound.samples) s = level(random);
    return sound;
}

void writeSound(const fs::path& path, const Sound& sound,
                int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    SF_INFO info{};
    info.samplerate = sound.rate;
    info.channels = sound.channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(sf_writef_float(file, sound.samples.data(), sound.frames()), sound.frames());
    sf_close(file);
}

Sound readSound(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return {};
    }
    Sound sound{info.samplerate, info.channels,
                std::vector<float>(std::size_t(info.frames) * info.channels)};
    EXPECT_EQ(sf_readf_float(file, sound.samples.data(), info.frames), info.frames);
    sf_close(file);
    return sound;
}

std::vector<unsigned char> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Same samples, bit for bit; the first difference is named.
void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (std::memcmp(&actual[i], &expected[i], sizeof(float)) != 0) {
            FAIL() << "sample " << i << ": " << actual[i] << " != " << expected[i];
        }
    }
}

using Settings = std::vector<std::pair<std::int32_t, float>>;  // parameter index, value
constexpr std::int32_t regen = 0, filter = 2, dryWet = 5;

// The plug-in as a host drives it: `input` (mono on both inputs), then
// `tailFrames` of silence, in blocks of `block` frames after one silent block
// that is not kept; only the last is shorter.
template <typename Sample>
std::vector<float> renderDirectly(const Sound& input, std::int32_t block, std::int64_t tailFrames,
                                  const Settings& settings) {
    vsthost::Library library;
    std::string error;
    if (!library.load(QUORVANE_LIBRARY, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    // The tool is a fresh process: its instance draws its dither seeds from
    // the C library's sequence at its start, so this one must too.
    std::srand(1);
    vsthost::Plugin plugin(library.entry()(vsthost::hostCallback));
    plugin.start(float(input.rate), block);
    for (const auto& [index, value] : settings) plugin.setParameter(index, value);

    const std::int64_t total = input.frames() + tailFrames;
    std::vector<Sample> inL(block), inR(block), outL(block), outR(block);
    plugin.process(inL.data(), inR.data(), outL.data(), outR.data(), block);  // the pre-roll
    std::vector<float> output;
    for (std::int64_t start = 0; start < total; start += block) {
        const auto frames = std::int32_t(std::min<std::int64_t>(block, total - start));
        for (std::int32_t k = 0; k < frames; ++k) {
            const std::int64_t frame = start + k;
            const bool fromInput = frame < input.frames();
            const float* s = input.samples.data() + frame * input.channels;
            inL[k] = fromInput ? s[0] : 0.0f;
            inR[k] = fromInput ? s[input.channels - 1] : 0.0f;
        }
        plugin.process(inL.data(), inR.data(), outL.data(), outR.data(), frames);
        for (std::int32_t k = 0; k < frames; ++k) {
            output.push_back(static_cast<float>(outL[k]));
            output.push_back(static_cast<float>(outR[k]));
        }
    }
    return output;
}

std::vector<unsigned char> chunkDirectly(const Settings& settings) {
    vsthost::Library library;
    std::string error;
    if (!library.load(QUORVANE_LIBRARY, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    vsthost::Plugin plugin(library.entry()(vsthost::hostCallback));
    plugin.start(44100.0f, 512);
    for (const auto& [index, value] : settings) plugin.setParameter(index, value);
    return plugin.chunk();
}

// A fresh folder per test: `work` holds the fixtures and what the tool
// writes, `capture` its standard output and error.
class RenderTool : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "render-tool-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directory(root / "work");
        fs::create_directory(root / "capture");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    std::string file(const std::string& name) const { return (root / "work" / name).string(); }

    std::set<std::string> workFiles() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(root / "work")) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    ToolRun run(const std::vector<std::string>& args) const {
        const std::string outPath = (root / "capture" / "out").string();
        const std::string errPath = (root / "capture" / "err").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<std::string> words = {RENDER_TOOL};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);

        ToolRun result;
        pid_t child;
        const int spawned =
            posix_spawn(&child, RENDER_TOOL, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << RENDER_TOOL << ": " << std::strerror(spawned);
            return result;
        }
        int status = 0;
        waitpid(child, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const auto out = readBytes(outPath);
        const auto err = readBytes(errPath);
        result.out.assign(out.begin(), out.end());
        result.err.assign(err.begin(), err.end());
        return result;
    }

    void expectSuccess(const ToolRun& r) const { EXPECT_EQ(r.exitCode, 0) << r.err; }

    fs::path root;
};

TEST_F(RenderTool, MatchesThePluginDrivenDirectly) {
    // Odd block sizes put the end of the input inside a block; mono feeds both inputs.
    const struct {
        const char* precision;
        std::int32_t block;
        int channels;
    } cases[] = {{"32", 300, 2}, {"64", 512, 2}, {"32", 256, 1}, {"64", 97, 1}};
    const Settings settings = {{regen, 0.7f}, {dryWet, 0.9f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.precision) + "-bit, block " + std::to_string(c.block) + ", " +
                     std::to_string(c.channels) + " channel(s)");
        const Sound input = noise(3000, c.channels, 48000, 7);
        writeSound(file("in.wav"), input);
        const ToolRun r = run({"--quiet", "--precision", c.precision, "--block",
                               std::to_string(c.block), "--set", "regen=0.7", "--set",
                               "DRY/WET=0.9", "--tail", "0.05", file("in.wav"), file("out.wav")});
        expectSuccess(r);
        EXPECT_EQ(r.err, "");
        const Sound output = readSound(file("out.wav"));
        EXPECT_EQ(output.rate, 48000);
        EXPECT_EQ(output.channels, 2);
        const std::int64_t tailFrames = 2400;
        if (std::string(c.precision) == "64") {
            expectSameBits(output.samples,
                           renderDirectly<double>(input, c.block, tailFrames, settings));
        } else {
            expectSameBits(output.samples,
                           renderDirectly<float>(input, c.block, tailFrames, settings));
        }
    }
}

TEST_F(RenderTool, RendersAnotherEffectAndDuplicatesMono) {
    const struct {
        const char* precision;
        int channels;
    } cases[] = {{"32", 2}, {"64", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.precision) + "-bit, " + std::to_string(c.channels) +
                     " channel(s)");
        const Sound input = noise(1500, c.channels, 44100, 11);
        writeSound(file("in.wav"), input);
        expectSuccess(run({"-q", "--plugin", FAKE_PLUGIN_NONE, "--precision", c.precision, "--tail",
                           "0", file("in.wav"), file("out.wav")}));
        const Sound output = readSound(file("out.wav"));
        ASSERT_EQ(output.channels, 2);
        std::vector<float> expected;
        for (std::int64_t k = 0; k < input.frames(); ++k) {
            const float* s = input.samples.data() + k * input.channels;
            expected.push_back(s[0]);
            expected.push_back(s[input.channels - 1]);
        }
        expectSameBits(output.samples, expected);
    }
}

TEST_F(RenderTool, WritesTheTypeAndFormatAsked) {
    writeSound(file("in.wav"), noise(200, 2, 44100, 9));
    const struct {
        std::vector<std::string> args;
        const char* output;
        int format;
    } cases[] = {
        {{}, "out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {{"--format", "pcm16"}, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {{}, "out.AIFF", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {{"--format", "pcm24"}, "out.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {{}, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {{"--format", "pcm16"}, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {{"--type", "flac"}, "out.snd", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {{"--type", "wav", "--format", "pcm24"}, "out.flac", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-q", "--tail", "0", file("in.wav"), file(c.output)});
        expectSuccess(run(args));
        SF_INFO info{};
        SNDFILE* written = sf_open(file(c.output).c_str(), SFM_READ, &info);
        ASSERT_NE(written, nullptr);
        sf_close(written);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.frames, 200);
        fs::remove(file(c.output));
    }
}

TEST_F(RenderTool, HoldsIntegerSamplesAtFullScale) {
    // Through the pass-through effect a hot float input reaches a 16-bit file.
    Sound hot = noise(400, 2, 44100, 8);
    for (float& s : hot.samples) s *= 4.0f;  // up to +-2
    writeSound(file("hot.wav"), hot);
    const ToolRun r = run({"--plugin", FAKE_PLUGIN_NONE, "--format", "pcm16", "--tail", "0",
                           file("hot.wav"), file("out.wav")});
    expectSuccess(r);
    EXPECT_NE(r.err.find("clipped"), std::string::npos) << r.err;
    const Sound out = readSound(file("out.wav"));
    ASSERT_EQ(out.samples.size(), hot.samples.size());
    for (std::size_t i = 0; i < out.samples.size(); ++i) {
        const float expected = std::max(-1.0f, std::min(hot.samples[i], 1.0f));
        ASSERT_NEAR(out.samples[i], expected, 1.0f / 16384) << "sample " << i;
    }
}

TEST_F(RenderTool, FixedTailAddsItsLength) {
    const Sound input = noise(1000, 2, 48000, 3);
    writeSound(file("in.wav"), input);
    const struct {
        const char* seconds;
        std::int64_t frames;
    } cases[] = {{"0", 0}, {"0.25", 12000}, {"0.0001", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        expectSuccess(run({"-q", "--tail", c.seconds, file("in.wav"), file("out.wav")}));
        EXPECT_EQ(readSound(file("out.wav")).frames(), input.frames() + c.frames);
    }
}

TEST_F(RenderTool, AutomaticTailEndsWhereTheSoundHasDiedAway) {
    // 8000 Hz keeps the render short.
    expectSuccess(
        run({"-q", "--impulse", "--rate", "8000", "--set", "Regen=0.3", file("auto.wav")}));
    const Sound automatic = readSound(file("auto.wav"));
    ASSERT_GT(automatic.frames(), 1);
    ASSERT_LT(automatic.frames(), 1 + 30 * 8000);
    const float* last = automatic.samples.data() + automatic.samples.size() - 2;
    EXPECT_TRUE(std::fabs(last[0]) >= 1e-5f || std::fabs(last[1]) >= 1e-5f)
        << "the output ends on a frame above -100 dBFS";

    // The same render a second longer: identical up to that end, and quiet after it.
    const std::int64_t longerTail = automatic.frames() - 1 + 8000;
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.17g", double(longerTail) / 8000.0);
    expectSuccess(run({"-q", "--impulse", "--rate", "8000", "--set", "Regen=0.3", "--tail", seconds,
                       file("longer.wav")}));
    Sound longer = readSound(file("longer.wav"));
    ASSERT_EQ(longer.frames(), 1 + longerTail);
    const std::vector<float> quietPart(longer.samples.begin() + automatic.samples.size(),
                                       longer.samples.end());
    longer.samples.resize(automatic.samples.size());
    expectSameBits(automatic.samples, longer.samples);
    const float loudest =
        std::fabs(*std::max_element(quietPart.begin(), quietPart.end(),
                                    [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
    EXPECT_LT(loudest, 1e-5f);
}

TEST_F(RenderTool, ImpulseIsAUnitFrameAt44100ByDefault) {
    expectSuccess(run({"-q", "--impulse", "--tail", "0.02", file("impulse.wav")}));
    const Sound output = readSound(file("impulse.wav"));
    EXPECT_EQ(output.rate, 44100);
    const Sound unit{44100, 2, {1.0f, 1.0f}};
    expectSameBits(output.samples, renderDirectly<float>(unit, 512, 882, {}));
}

TEST_F(RenderTool, StateRoundTrips) {
    const Settings settings = {{regen, 0.7f}, {filter, 0.25f}};
    const std::vector<std::string> sets = {"--set", "Regen=0.7", "--set", "filter=0.25"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), sets.begin(), sets.end());
        return args;
    };

    // Saved without a render: the plug-in's own chunk, and nothing else in the folder.
    expectSuccess(run(with({"-q", "--state-out", file("state.bin")})));
    EXPECT_EQ(readBytes(file("state.bin")), chunkDirectly(settings));
    EXPECT_EQ(workFiles(), std::set<std::string>{"state.bin"});

    // Loaded, it shows the same values as the settings it came from.
    const ToolRun fromState = run({"--state-in", file("state.bin"), "--list"});
    const ToolRun fromSets = run(with({"--list"}));
    expectSuccess(fromState);
    EXPECT_EQ(fromState.out, fromSets.out);

    // And renders the same; saved again beside a render, it is unchanged.
    writeSound(file("in.wav"), noise(800, 2, 44100, 5));
    expectSuccess(run({"-q", "--state-in", file("state.bin"), "--state-out", file("again.bin"),
                       "--tail", "0.01", file("in.wav"), file("a.wav")}));
    expectSuccess(run(with({"-q", "--tail", "0.01", file("in.wav"), file("b.wav")})));
    expectSameBits(readSound(file("a.wav")).samples, readSound(file("b.wav")).samples);
    EXPECT_EQ(readBytes(file("again.bin")), readBytes(file("state.bin")));
}

TEST_F(RenderTool, ListsTheParametersAsTheHostSeesThem) {
    const ToolRun r = run({"--list", "--set", "Predlay=0.25"});
    expectSuccess(r);
    vsthost::Library library;
    std::string error;
    ASSERT_TRUE(library.load(QUORVANE_LIBRARY, error)) << error;
    vsthost::Plugin plugin(library.entry()(vsthost::hostCallback));
    plugin.setParameter(4, 0.25f);
    std::istringstream lines(r.out);
    for (std::int32_t i = 0; i < plugin.record()->numParams; ++i) {
        std::string name, display;
        lines >> name >> display;
        EXPECT_EQ(name, plugin.text(vsthost::op::getParamName, i));
        EXPECT_EQ(display, plugin.text(vsthost::op::getParamDisplay, i));
    }
    std::string rest;
    EXPECT_FALSE(lines >> rest) << "more lines than parameters: " << rest;

    const ToolRun help = run({"--help"});
    expectSuccess(help);
    EXPECT_NE(help.out.find("Usage: quorvane-render"), std::string::npos);
}

TEST_F(RenderTool, RefusesBadInputAndLeavesNothingBehind) {
    writeSound(file("in.wav"), noise(500, 2, 44100, 1));
    writeSound(file("three.wav"), noise(500, 3, 44100, 2));
    writeBytes(file("text.wav"), {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'});
    writeBytes(file("short.bin"), std::vector<unsigned char>(23));
    writeBytes(file("long.bin"), std::vector<unsigned char>(25));
    writeBytes(file("empty.bin"), {});
    // A saved state whose first value is a NaN.
    std::vector<unsigned char> nanState = chunkDirectly({});
    nanState[0] = 0x00, nanState[1] = 0x00, nanState[2] = 0xc0, nanState[3] = 0x7f;
    writeBytes(file("nan.bin"), nanState);
    // A FLAC file damaged in the middle: the read fails after output has begun.
    writeSound(file("damaged.flac"), noise(44100, 2, 44100, 4), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    std::vector<unsigned char> flac = readBytes(file("damaged.flac"));
    std::fill(flac.begin() + flac.size() / 2, flac.begin() + flac.size() / 2 + 2000, 0xab);
    writeBytes(file("damaged.flac"), flac);

    const std::string in = file("in.wav"), out = file("out.wav");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        // Files
        {{file("missing.wav"), out}, "input not found"},
        {{file("text.wav"), out}, "cannot read"},
        {{file("three.wav"), out}, "has 3 channels"},
        {{"--tail", "0", file("damaged.flac"), out}, "cannot read"},
        {{in, file("out.mp3")}, "cannot tell the output type"},
        {{in, file("out")}, "cannot tell the output type"},
        {{in, file("no-folder/out.wav")}, "cannot create a file in"},
        {{"--type", "ogg", in, out}, "--type wants"},
        {{"--format", "pcm8", in, out}, "--format wants"},
        {{"--format", "float", in, file("out.flac")}, "cannot hold 32-bit float"},
        // Parameters
        {{"--set", "Wetness=0.5", in, out}, "no parameter is named Wetness"},
        {{"--set", "Regen=1.5", in, out}, "outside 0 to 1"},
        {{"--set", "Regen=-0.1", in, out}, "outside 0 to 1"},
        {{"--set", "Regen=inf", in, out}, "outside 0 to 1"},
        {{"--set", "Regen=abc", in, out}, "not a number"},
        {{"--set", "Regen=nan", in, out}, "not a number"},
        {{"--set", "Regen=0.5x", in, out}, "not a number"},
        {{"--set", "Regen=", in, out}, "no value"},
        {{"--set", "Regen", in, out}, "NAME=VALUE"},
        // State
        {{"--state-in", file("short.bin"), in, out}, "is 23 bytes; the plug-in's state is 24"},
        {{"--state-in", file("long.bin"), in, out}, "is 25 bytes"},
        {{"--state-in", file("empty.bin"), in, out}, "is 0 bytes"},
        {{"--state-in", file("missing.bin"), in, out}, "state file not found"},
        {{"--state-in", file("nan.bin"), in, out}, "holds no number for Regen"},
        {{"--state-out", file("no-folder/state.bin"), in, out}, "cannot create a file in"},
        // Plug-ins
        {{"--plugin", FAKE_PLUGIN_WRONG_MAGIC, in, out}, "wrong magic"},
        {{"--plugin", FAKE_PLUGIN_NULL_RECORD, in, out}, "returned no effect"},
        {{"--plugin", FAKE_PLUGIN_NO_REPLACING, in, out}, "does not offer processReplacing"},
        {{"--plugin", FAKE_PLUGIN_MONO_INPUT, in, out}, "not a stereo effect: it has 1 in, 2 out"},
        {{"--plugin", FAKE_PLUGIN_NO_DOUBLE_REPLACING, "--precision", "64", in, out},
         "no 64-bit processing"},
        {{"--plugin", FAKE_LIBRARY_WITHOUT_ENTRY, in, out}, "exports no VSTPluginMain or main"},
        {{"--plugin", file("text.wav"), in, out}, "cannot load"},
        {{"--plugin", file("missing.so"), in, out}, "plug-in not found"},
        {{"--plugin", FAKE_PLUGIN_NONE, "--state-out", file("state.bin"), in, out},
         "keeps no state chunk"},
        // Command line
        {{}, "no INPUT and OUTPUT"},
        {{in}, "no OUTPUT given"},
        {{"--wet", in, out}, "unknown option --wet"},
        {{"--block", "0", in, out}, "--block wants"},
        {{"--block", "12x", in, out}, "--block wants"},
        {{"--tail", "-1", in, out}, "--tail wants"},
        {{"--precision", "16", in, out}, "--precision wants 32 or 64"},
        {{"--rate", "8000", in, out}, "--rate applies to --impulse only"},
        {{"--impulse", in, out}, "--impulse wants one file"},
        {{"--impulse", "--rate", "0", out}, "--rate wants"},
        {{in, out, "--block"}, "--block needs a value"},
    };
    const std::set<std::string> before = workFiles();
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const ToolRun r = run(c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(workFiles(), before) << "an output or a temporary was left";
    }
}

}  // namespace
