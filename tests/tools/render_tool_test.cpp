// quorvane-render run as a user runs it: its output against the plug-in driven
// directly through the test host, its tail, its state files, and its refusals.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "float_bits.h"
#include "plugin_entry.h"
#include "plugin_host.h"
#include "tool_process.h"

namespace {

using tooltest::expectFailure;
using tooltest::noise;
using tooltest::readBytes;
using tooltest::readSound;
using tooltest::Sound;
using tooltest::ToolRun;
using tooltest::writeBytes;
using tooltest::writeSound;
namespace fs = std::filesystem;

// Used only to label a failing case. The arguments are joined without quoting, so the line is for
// reading and not for pasting into a shell.
std::string commandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    return line;
}

// Same samples, bit for bit; the first difference is named.
void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected) {
    // The lengths must agree before the loop, which indexes both vectors by the first one's size.
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // Comparing bit patterns is stricter than == for zeros, where 0.0 and -0.0 differ, and it
        // lets a NaN match the same NaN, which == never does.
        if (testhost::bitsOf(actual[i]) != testhost::bitsOf(expected[i])) {
            FAIL() << "sample " << i << ": " << actual[i] << " != " << expected[i];
        }
    }
}

using Settings = std::vector<std::pair<std::int32_t, float>>;  // parameter index, value
// Positions in the plug-in's parameter list. The direct render sets parameters by index while the
// tool is given names, so both must mean the same parameter for the comparisons to hold.
constexpr std::int32_t regen = 0, filter = 2, dryWet = 5;

// The plug-in as a host drives it: `input` (mono on both inputs), then
// `tailFrames` of silence, in blocks of `block` frames after one silent block
// that is not kept; only the last is shorter.
template <typename Sample>
std::vector<float> renderDirectly(const Sound& input, std::int32_t block, std::int64_t tailFrames,
                                  const Settings& settings) {
    const vsthost::Entry entry = testhost::pluginEntry();
    // Without an entry point the result is empty, so the caller's comparison with a real render
    // fails on the length and nothing is called through a null pointer.
    if (!entry) return {};
    // The tool is a fresh process: its instance draws its dither seeds from
    // the C library's sequence at its start, so this one must too.
    std::srand(1);
    vsthost::Plugin plugin(entry(vsthost::hostCallback));
    plugin.start(float(input.rate), block);
    for (const auto& [index, value] : settings) plugin.setParameter(index, value);

    const std::int64_t total = input.frames() + tailFrames;
    // The vectors start out as zeros, which is what makes the first process call below a block of
    // silence. They are made once and reused for every block.
    std::vector<Sample> inL(block), inR(block), outL(block), outR(block);
    plugin.process(inL.data(), inR.data(), outL.data(), outR.data(), block);  // the pre-roll
    std::vector<float> output;
    for (std::int64_t start = 0; start < total; start += block) {
        // The last block takes what is left. An input of 3000 frames with a tail of 2400 is 5400
        // frames: in blocks of 512 that is ten full ones and a last one of 280.
        const auto frames = std::int32_t(std::min<std::int64_t>(block, total - start));
        for (std::int32_t k = 0; k < frames; ++k) {
            const std::int64_t frame = start + k;
            // Decided frame by frame, so a block can begin with input and end in silence. With
            // blocks of 512 the sixth starts at frame 2560 and takes 440 frames of a 3000-frame
            // input, then 72 zeros.
            const bool fromInput = frame < input.frames();
            const float* s = input.samples.data() + frame * input.channels;
            inL[k] = fromInput ? s[0] : 0.0f;
            // The last channel of the frame feeds the right input: s[1] for stereo, and s[0] again
            // for mono.
            inR[k] = fromInput ? s[input.channels - 1] : 0.0f;
        }
        plugin.process(inL.data(), inR.data(), outL.data(), outR.data(), frames);
        for (std::int32_t k = 0; k < frames; ++k) {
            // In the 64-bit case this rounds each double to a float, the form in which the tool's
            // output file is read back for comparison. The two channels are interleaved, left
            // first.
            output.push_back(static_cast<float>(outL[k]));
            output.push_back(static_cast<float>(outR[k]));
        }
    }
    return output;
}

// Gives the bytes a saved state should have, taken straight from an instance with the same
// settings. An empty result means that there was no entry point.
std::vector<unsigned char> chunkDirectly(const Settings& settings) {
    const vsthost::Entry entry = testhost::pluginEntry();
    if (!entry) return {};
    vsthost::Plugin plugin(entry(vsthost::hostCallback));
    plugin.start(44100.0f, 512);
    for (const auto& [index, value] : settings) plugin.setParameter(index, value);
    return plugin.chunk();
}

class RenderTool : public tooltest::ToolTest {};

TEST_F(RenderTool, MatchesThePluginDrivenDirectly) {
    // Odd block sizes put the end of the input inside a block; mono feeds both inputs.
    const struct {
        const char* precision;
        std::int32_t block;
        // Both precisions are run with stereo and with mono input, each time at a different block
        // size, so a fault in one path cannot hide behind the other.
        int channels;
    } cases[] = {{"32", 300, 2}, {"64", 512, 2}, {"32", 256, 1}, {"64", 97, 1}};
    const Settings settings = {{regen, 0.7f}, {dryWet, 0.9f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.precision) + "-bit, block " + std::to_string(c.block) + ", " +
                     std::to_string(c.channels) + " channel(s)");
        // The seed is fixed, so each run of the test hears the same noise and a failure can be
        // repeated.
        const Sound input = noise(3000, c.channels, 48000, 7);
        writeSound(file("in.wav"), input);
        // The parameter name in capitals shows that --set ignores case, and the values are the
        // same as in settings above, which drives the direct render.
        const ToolRun r = run({"--quiet", "--precision", c.precision, "--block",
                               std::to_string(c.block), "--set", "regen=0.7", "--set",
                               "DRY/WET=0.9", "--tail", "0.05", file("in.wav"), file("out.wav")});
        expectSuccess(r);
        // With --quiet a successful run must say nothing at all on standard error.
        EXPECT_EQ(r.err, "");
        const Sound output = readSound(file("out.wav"));
        EXPECT_EQ(output.rate, 48000);
        EXPECT_EQ(output.channels, 2);
        // The --tail of 0.05 seconds at 48000 Hz, in frames: the output should be 5400 frames
        // long.
        const std::int64_t tailFrames = 2400;
        // The direct render uses the sample type the tool was asked for. Mixing the two would
        // leave rounding differences, which a comparison bit for bit does not forgive.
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
        // This effect passes its input through and the tail is 0, so the expected output can be
        // written down from the input alone.
        expectSuccess(run({"-q", "--plugin", FAKE_PLUGIN_NONE, "--precision", c.precision, "--tail",
                           "0", file("in.wav"), file("out.wav")}));
        const Sound output = readSound(file("out.wav"));
        ASSERT_EQ(output.channels, 2);
        std::vector<float> expected;
        for (std::int64_t k = 0; k < input.frames(); ++k) {
            const float* s = input.samples.data() + k * input.channels;
            // Each input frame gives two output samples. For mono both are the same one, since
            // channels - 1 is then 0.
            expected.push_back(s[0]);
            expected.push_back(s[input.channels - 1]);
        }
        expectSameBits(output.samples, expected);
    }
}

TEST_F(RenderTool, WritesTheTypeAndFormatAsked) {
    writeSound(file("in.wav"), noise(200, 2, 44100, 9));
    // Without --format, WAV and AIFF files are written as 32-bit float and FLAC as 24-bit
    // integers, since FLAC holds no floats. A --type given outranks the extension, as the last two
    // cases show, and the extension's case does not matter.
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
        // Cleared because libsndfile expects the format field to be zero when a file is opened for
        // reading, unless it is a raw one.
        SF_INFO info{};
        SNDFILE* written = sf_open(file(c.output).c_str(), SFM_READ, &info);
        // Stops before sf_close is given a null handle, and before info is read without having
        // been filled in.
        ASSERT_NE(written, nullptr);
        sf_close(written);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.frames, 200);
        // Several cases share a file name. Removing the file means that the next case is judged by
        // a file it wrote itself.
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
    // The run is made without -q, as the warning about clipped samples is part of what is tested.
    EXPECT_NE(r.err.find("clipped"), std::string::npos) << r.err;
    const Sound out = readSound(file("out.wav"));
    ASSERT_EQ(out.samples.size(), hot.samples.size());
    for (std::size_t i = 0; i < out.samples.size(); ++i) {
        // Samples beyond full scale must stay at the limit. If they wrapped around instead, a
        // sample of 1.5 would come back with the opposite sign.
        const float expected = std::max(-1.0f, std::min(hot.samples[i], 1.0f));
        // The margin is two steps of a 16-bit sample, each 1/32768. It covers the rounding, and
        // also that the highest value 16 bits can hold is one step below 1.0.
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
    // At a low rate the longest predelay brings the first echo more than a
    // second after the impulse (2.1 s at 16 kHz): the silence before it is not the end.
    const struct {
        int rate;
        const char* predelay;
    } cases[] = {{8000, "0"}, {16000, "1"}, {22050, "1"}, {32000, "1"}, {44100, "1"}};
    for (const auto& c : cases) {
        const std::string rate = std::to_string(c.rate);
        SCOPED_TRACE(rate + " Hz, Predlay " + c.predelay);
        // No --tail is given, which leaves the end of the output to the tool. The same settings
        // are used again below for the longer render.
        const std::vector<std::string> settings = {"-q",    "--impulse", "--rate",    rate,
                                                   "--set", "Regen=0.3", "--set",
                                                   std::string("Predlay=") + c.predelay};
        std::vector<std::string> args = settings;
        args.push_back(file("auto.wav"));
        expectSuccess(run(args));
        const Sound automatic = readSound(file("auto.wav"));
        // Compares frames with the rate: more frames than the rate means more than one second of
        // output.
        ASSERT_GT(automatic.frames(), c.rate) << "the tail holds more than its first second";
        // One frame of impulse and less than thirty seconds of tail, so the render ended because
        // the sound died away and not after a very long run.
        ASSERT_LT(automatic.frames(), 1 + 30 * c.rate);
        // Points at the last stereo frame, two samples before the end. One channel at 1e-5 or more
        // is enough, as 20 * log10(1e-5) is -100 dB.
        const float* last = automatic.samples.data() + automatic.samples.size() - 2;
        EXPECT_TRUE(std::fabs(last[0]) >= 1e-5f || std::fabs(last[1]) >= 1e-5f)
            << "the output ends on a frame above -100 dBFS";

        // The same render a second longer: identical up to that end, and quiet after it.
        const std::int64_t longerTail = automatic.frames() - 1 + c.rate;
        char seconds[64];
        // Seventeen significant digits are enough to give back the same double, so the tool
        // arrives at exactly longerTail frames. Fewer digits could round to a neighbouring count.
        std::snprintf(seconds, sizeof seconds, "%.17g", double(longerTail) / c.rate);
        args = settings;
        args.insert(args.end(), {"--tail", seconds, file("longer.wav")});
        expectSuccess(run(args));
        Sound longer = readSound(file("longer.wav"));
        ASSERT_EQ(longer.frames(), 1 + longerTail);
        // Copied out before the resize below, which throws this part of the longer render away.
        const std::vector<float> quietPart(longer.samples.begin() + automatic.samples.size(),
                                           longer.samples.end());
        longer.samples.resize(automatic.samples.size());
        expectSameBits(automatic.samples, longer.samples);
        // The comparison is by magnitude, so the element found may be negative; fabs is taken once
        // more to get its level. The part is never empty, because the longer render holds one more
        // second.
        const float loudest = std::fabs(
            *std::max_element(quietPart.begin(), quietPart.end(),
                              [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
        EXPECT_LT(loudest, 1e-5f);
    }
}

TEST_F(RenderTool, AutomaticTailThatNeverSoundsIsLeftOff) {
    // Through the pass-through effect nothing sounds after the input: the file is
    // the input, ending loud or in silence alike.
    Sound input = noise(3000, 2, 8000, 14);
    for (const bool silentEnd : {false, true}) {
        SCOPED_TRACE(silentEnd ? "ends in silence" : "ends loud");
        // Changes the input for the second round, so the loud case has to run first. Sample 2000
        // is frame 1000 of 3000: the last two thirds become silent and must still be in the
        // output.
        if (silentEnd) std::fill(input.samples.begin() + 2000, input.samples.end(), 0.0f);
        writeSound(file("in.wav"), input);
        // Run without --tail, so that the tool has to decide on the end itself.
        expectSuccess(run({"-q", "--plugin", FAKE_PLUGIN_NONE, file("in.wav"), file("out.wav")}));
        expectSameBits(readSound(file("out.wav")).samples, input.samples);
    }
}

TEST_F(RenderTool, ImpulseIsAUnitFrameAt44100ByDefault) {
    expectSuccess(run({"-q", "--impulse", "--tail", "0.02", file("impulse.wav")}));
    const Sound output = readSound(file("impulse.wav"));
    EXPECT_EQ(output.rate, 44100);
    // One stereo frame with 1.0 in both channels, which is what --impulse should feed the plug-in.
    const Sound unit{44100, 2, {1.0f, 1.0f}};
    // The tail of 0.02 seconds is 882 frames at 44100 Hz. The empty settings leave the plug-in's
    // defaults in place, and 512 has to match the block size the tool uses when none is given.
    expectSameBits(output.samples, renderDirectly<float>(unit, 512, 882, {}));
}

TEST_F(RenderTool, StateRoundTrips) {
    const Settings settings = {{regen, 0.7f}, {filter, 0.25f}};
    const std::vector<std::string> sets = {"--set", "Regen=0.7", "--set", "filter=0.25"};
    // Puts the settings in front of the other options. The list is taken by value, so the caller's
    // own is left alone.
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), sets.begin(), sets.end());
        return args;
    };

    // Saved without a render: the plug-in's own chunk, and nothing else in the folder.
    expectSuccess(run(with({"-q", "--state-out", file("state.bin")})));
    // The tool's file is compared with a chunk from an instance in this process, so an error made
    // alike in saving and loading would still show.
    EXPECT_EQ(readBytes(file("state.bin")), chunkDirectly(settings));
    EXPECT_EQ(workFiles(), std::set<std::string>{"state.bin"});

    // Loaded, it shows the same values as the settings it came from.
    const ToolRun fromState = run({"--state-in", file("state.bin"), "--list"});
    const ToolRun fromSets = run(with({"--list"}));
    expectSuccess(fromState);
    // The first run gets its values from the file and the second from --set; neither is compared
    // with fixed text, so the display may change without breaking this.
    EXPECT_EQ(fromState.out, fromSets.out);

    // And renders the same; saved again beside a render, it is unchanged.
    writeSound(file("in.wav"), noise(800, 2, 44100, 5));
    // Loads and saves the state in a run that also renders, to show that processing sound does not
    // alter what is saved.
    expectSuccess(run({"-q", "--state-in", file("state.bin"), "--state-out", file("again.bin"),
                       "--tail", "0.01", file("in.wav"), file("a.wav")}));
    expectSuccess(run(with({"-q", "--tail", "0.01", file("in.wav"), file("b.wav")})));
    expectSameBits(readSound(file("a.wav")).samples, readSound(file("b.wav")).samples);
    EXPECT_EQ(readBytes(file("again.bin")), readBytes(file("state.bin")));
}

TEST_F(RenderTool, ListsTheParametersAsTheHostSeesThem) {
    const ToolRun r = run({"--list", "--set", "Predlay=0.25"});
    expectSuccess(r);
    const vsthost::Entry entry = testhost::pluginEntry();
    ASSERT_NE(entry, nullptr);
    vsthost::Plugin plugin(entry(vsthost::hostCallback));
    // Index 4 is Predlay, the parameter the tool was given by name. Both sides need the same
    // setting, or the displays would differ.
    plugin.setParameter(4, 0.25f);
    std::istringstream lines(r.out);
    for (std::int32_t i = 0; i < plugin.record()->numParams; ++i) {
        std::string name, display;
        // Reading word by word ignores how the columns are lined up. It relies on each line
        // holding exactly two words: a name or display with a space in it would shift everything
        // after it.
        lines >> name >> display;
        EXPECT_EQ(name, plugin.text(vsthost::op::getParamName, i));
        EXPECT_EQ(display, plugin.text(vsthost::op::getParamDisplay, i));
    }
    std::string rest;
    // Reading one word more must fail. If it succeeds, the tool listed something beyond the
    // parameters the plug-in reports.
    EXPECT_FALSE(lines >> rest) << "more lines than parameters: " << rest;

    const ToolRun help = run({"--help"});
    expectSuccess(help);
    EXPECT_NE(help.out.find("Usage: quorvane-render"), std::string::npos);
    EXPECT_NE(help.out.find("2 for a command line"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("1 for anything that fails"), std::string::npos) << help.out;
    // --version answers as GNU tools do, which the manual page's generator reads.
    const ToolRun version = run({"--version"});
    expectSuccess(version);
    const std::string versionStart = "quorvane-render (Quorvane) ";
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the output begins with that text. The ASSERT also keeps the index in the next line within
    // the string.
    ASSERT_EQ(version.out.rfind(versionStart, 0), 0u) << version.out;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version.out[versionStart.size()]))) << version.out;
    EXPECT_NE(version.out.find("\nCopyright (c) "), std::string::npos) << version.out;
    EXPECT_NE(version.out.find("MIT licence"), std::string::npos) << version.out;

    // A plug-in without parameters says so, on standard error: the list stays empty.
    const ToolRun none = run({"--plugin", FAKE_PLUGIN_NO_PARAMETERS, "--list"});
    expectSuccess(none);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("has no parameters"), std::string::npos) << none.err;
}

TEST_F(RenderTool, TakesSpacesAroundASettingAlike) {
    const ToolRun plain = run({"--set", "Regen=0.25", "--list"});
    expectSuccess(plain);
    // Guards the loop below: if the setting did not change the list, each spelling would match it
    // even when it was ignored.
    EXPECT_NE(plain.out, run({"--list"}).out) << "the setting shows in the list";
    // Covers spaces before the name, after the value and on both sides of the equals sign, and
    // tabs, with the name in lower case as well.
    for (const char* text : {" Regen=0.25", "Regen=0.25 ", "Regen = 0.25", "\tregen=0.25\t"}) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        const ToolRun r = run({"--set", text, "--list"});
        expectSuccess(r);
        EXPECT_EQ(r.out, plain.out);
    }
}

TEST_F(RenderTool, RefusesBadInputAndLeavesNothingBehind) {
    writeSound(file("in.wav"), noise(500, 2, 44100, 1));
    writeSound(file("three.wav"), noise(500, 3, 44100, 2));
    writeBytes(file("text.wav"), {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'});
    // One byte under and, in the next file, one byte over the 24 bytes of the plug-in's state.
    writeBytes(file("short.bin"), std::vector<unsigned char>(23));
    writeBytes(file("long.bin"), std::vector<unsigned char>(25));
    writeBytes(file("empty.bin"), {});
    writeBytes(file("huge.bin"), {});
    // 64 MiB is 67108864 bytes, so one more is the smallest size that is too large. The message
    // expected below names 67108865.
    fs::resize_file(file("huge.bin"), (64u << 20) + 1);  // sparse: nothing is written
    // A saved state whose first value is a NaN.
    std::vector<unsigned char> nanState = chunkDirectly({});
    // The first float, in little-endian order: 00 00 c0 7f is 0x7fc00000, a quiet NaN. The first
    // parameter is Regen, which the message has to name.
    nanState[0] = 0x00, nanState[1] = 0x00, nanState[2] = 0xc0, nanState[3] = 0x7f;
    writeBytes(file("nan.bin"), nanState);
    // A FLAC file damaged in the middle: the read fails after output has begun.
    writeSound(file("damaged.flac"), noise(44100, 2, 44100, 4), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    std::vector<unsigned char> flac = readBytes(file("damaged.flac"));
    // Overwrites 2000 bytes from the middle on and leaves the header alone, so the file still
    // opens as FLAC.
    std::fill(flac.begin() + flac.size() / 2, flac.begin() + flac.size() / 2 + 2000, 0xab);
    writeBytes(file("damaged.flac"), flac);

    const std::string in = file("in.wav"), out = file("out.wav");
    const struct {
        std::vector<std::string> args;
        int exitCode;  // 2: the command line; 1: what running found
        const char* message;
    } cases[] = {
        // Files
        {{file("missing.wav"), out}, 1, "input not found"},
        {{file("text.wav"), out}, 1, "cannot read"},
        {{file("three.wav"), out}, 1, "has 3 channels"},
        {{"--tail", "0", file("damaged.flac"), out}, 1, "cannot read"},
        {{in, file("out.mp3")}, 2, "cannot tell the output type"},
        {{in, file("out")}, 2, "cannot tell the output type"},
        {{in, file("no-folder/out.wav")}, 1, "cannot create a file in"},
        {{"--type", "ogg", in, out}, 2, "--type wants"},
        {{"--format", "pcm8", in, out}, 2, "--format wants"},
        {{"--format", "float", in, file("out.flac")}, 2, "cannot hold 32-bit float"},
        // Parameters
        {{"--set", "Wetness=0.5", in, out}, 2, "no parameter is named Wetness"},
        {{"--set", "Regen=1.5", in, out}, 2, "outside 0 to 1"},
        {{"--set", "Regen=-0.1", in, out}, 2, "outside 0 to 1"},
        {{"--set", "Regen=inf", in, out}, 2, "outside 0 to 1"},
        {{"--set", "Regen=abc", in, out}, 2, "not a number"},
        {{"--set", "Regen=nan", in, out}, 2, "not a number"},
        {{"--set", "Regen=0.5x", in, out}, 2, "not a number"},
        {{"--set", "Regen=", in, out}, 2, "no value"},
        {{"--set", "Regen", in, out}, 2, "NAME=VALUE"},
        // State
        {{"--state-in", file("short.bin"), in, out}, 1, "is 23 bytes; the plug-in's state is 24"},
        {{"--state-in", file("long.bin"), in, out}, 1, "is 25 bytes"},
        {{"--state-in", file("empty.bin"), in, out}, 1, "is 0 bytes"},
        {{"--state-in", file("missing.bin"), in, out}, 1, "state file not found"},
        {{"--state-in", file("nan.bin"), in, out}, 1, "holds no number for Regen"},
        {{"--state-out", file("no-folder/state.bin"), in, out}, 1, "cannot create a file in"},
        {{"--plugin", FAKE_PLUGIN_KEEPS_STATE, "--state-in", file("empty.bin"), in, out},
         1, "is empty"},
        {{"--plugin", FAKE_PLUGIN_KEEPS_STATE, "--state-in", file("huge.bin"), in, out},
         1, "is 67108865 bytes, more than the 64 MiB"},
        {{"--plugin", FAKE_PLUGIN_NONE, "--state-in", file("long.bin"), in, out},
         1, "keeps no state chunk"},
        // Plug-ins
        {{"--plugin", FAKE_PLUGIN_WRONG_MAGIC, in, out}, 1, "wrong magic"},
        {{"--plugin", FAKE_PLUGIN_NULL_RECORD, in, out}, 1, "returned no effect"},
        {{"--plugin", FAKE_PLUGIN_NO_REPLACING, in, out}, 1, "does not offer processReplacing"},
        {{"--plugin", FAKE_PLUGIN_MONO_INPUT, in, out}, 1, "not a stereo effect: it has 1 in, 2 out"},
        {{"--plugin", FAKE_PLUGIN_INSTRUMENT, in, out}, 1, "is an instrument, not an effect"},
        {{"--plugin", FAKE_PLUGIN_NO_DOUBLE_REPLACING, "--precision", "64", in, out},
         1, "no 64-bit processing"},
        {{"--plugin", FAKE_LIBRARY_WITHOUT_ENTRY, in, out}, 1, "exports no VSTPluginMain or main"},
        {{"--plugin", file("text.wav"), in, out}, 1, "cannot load"},
        {{"--plugin", file("missing.so"), in, out}, 1, "plug-in not found"},
        {{"--plugin", FAKE_PLUGIN_NONE, "--state-out", file("state.bin"), in, out},
         1, "keeps no state chunk"},
        // Command line
        {{}, 2, "no INPUT and OUTPUT"},
        {{in}, 2, "no OUTPUT given"},
        {{"--wet", in, out}, 2, "unknown option --wet"},
        {{"--block", "0", in, out}, 2, "--block wants"},
        {{"--block", "12x", in, out}, 2, "--block wants"},
        {{"--tail", "-1", in, out}, 2, "--tail wants"},
        {{"--precision", "16", in, out}, 2, "--precision wants 32 or 64"},
        {{"--rate", "8000", in, out}, 2, "--rate applies to --impulse only"},
        {{"--impulse", in, out}, 2, "--impulse wants one file"},
        {{"--impulse", "--rate", "0", out}, 2, "--rate wants"},
        {{in, out, "--block"}, 2, "--block needs a value"},
        {{"--plugin", FAKE_PLUGIN_NONE, "--plugin", FAKE_PLUGIN_NONE, in, out}, 2, "given twice"},
        {{"--state-in", file("a.bin"), "--state-in", file("b.bin"), in, out}, 2, "given twice"},
    };
    // Taken after the test's own files are made and before the first run, so whatever is new in a
    // later list was left by the tool.
    const std::set<std::string> before = workFiles();
    for (const auto& c : cases) {
        SCOPED_TRACE(commandLine(c.args));
        const ToolRun r = run(c.args);
        expectFailure(r, c.exitCode, c.message);
        // Each refusal is a single line: the message and nothing more, neither a usage text nor a
        // second error following from the first.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Checked after each case and not once at the end, so a leftover file is reported with the
        // command line that caused it.
        EXPECT_EQ(workFiles(), before) << "an output or a temporary was left";
    }
}

// What a name stands for when the tool is about to write it: the folder holds
// the same files of the same kinds afterwards, and the input is unchanged. The
// OUTPUT cases render through a plug-in that crashes in its tenth call, so each
// refusal is shown to come before the rendering does.
TEST_F(RenderTool, WritesOnlyRegularFilesAndNeverTheInput) {
    writeSound(file("in.wav"), noise(6000, 2, 44100, 6));
    const std::vector<unsigned char> input = readBytes(file("in.wav"));
    // A FIFO with no reader would block a program that opens it for writing, so the tool has to
    // look at the kind of file before it opens it.
    ASSERT_EQ(mkfifo(file("fifo").c_str(), 0644), 0);
    fs::create_directory(file("folder.wav"));
    // The targets of the symlinks are relative and are looked up from the folder the links are in.
    // Nothing named nowhere.wav is ever made, which leaves the last link dangling.
    fs::create_symlink("in.wav", file("link-to-in.wav"));
    fs::create_symlink("fifo", file("link-to-fifo.wav"));
    fs::create_symlink("folder.wav", file("link-to-folder.wav"));
    fs::create_symlink("nowhere.wav", file("dangling.wav"));
    // A hard link is a second name for the same file with no link to follow. Comparing paths, even
    // resolved ones, would not show that it is the input.
    fs::create_hard_link(file("in.wav"), file("hard-link.wav"));
    // Only root can make a device node (a copy of /dev/null); the FIFO stands in elsewhere.
    const bool device = mknod(file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // Root writes into any folder, so a folder without write permission is no test there.
    const bool locked = geteuid() != 0;
    if (locked) {
        fs::create_directory(file("locked"));
        // Reading and entering stay allowed but writing does not, so the folder can be looked into
        // and only creating a file there fails.
        fs::permissions(file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    }

    const std::string in = file("in.wav");
    // With blocks of 64 the 6000 input frames take 94 calls, well beyond the tenth. A check that
    // came too late would therefore show up as a crash instead of the expected exit code.
    const auto render = [&](const std::string& output) {
        return std::vector<std::string>{"--plugin", FAKE_PLUGIN_CRASHES, "--block", "64",
                                        "--type",   "wav",               in,        output};
    };
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    std::vector<Case> cases = {
        {render(file("fifo")), 1, "fifo is not a regular file"},
        {render(file("link-to-fifo.wav")), 1, "link-to-fifo.wav is not a regular file"},
        {render(file("folder.wav")), 1, "folder.wav is a folder"},
        {render(file("link-to-folder.wav")), 1, "link-to-folder.wav is a folder"},
        {render(file("dangling.wav")), 1, "dangling.wav is a symlink that leads to no file"},
        {render(in), 1, "is the INPUT file"},
        {render((root / "work" / "." / "in.wav").string()), 1, "is the INPUT file"},
        {render(file("link-to-in.wav")), 1, "is the INPUT file"},
        {render(file("hard-link.wav")), 1, "is the INPUT file"},
        {{"--state-out", in, in, file("out.wav")}, 1, "--state-out " + in + " is the INPUT file"},
        {{"--state-out", file("out.wav"), in, file("out.wav")}, 1, "is the OUTPUT file"},
        {{"--analyze-json", in, in, file("out.wav")}, 1, "--analyze-json " + in + " is the INPUT file"},
        {{"--analyze", in, "--analyze-json", file("link-to-in.wav")}, 1, "is the --analyze file"},
        {{"--analyze-json", file("out.wav"), in, file("out.wav")}, 1, "is the OUTPUT file"},
        {{"--state-out", file("fifo")}, 1, "--state-out " + file("fifo") + " is not a regular file"},
        {{"--state-out", file("folder.wav")}, 1, "is a folder"},
        {{"--state-out", file("a.bin"), "--state-out", file("b.bin")}, 2,
         "--state-out given twice"},
    };
    // These two cases are added only where the device node or the locked folder could be set up,
    // so the test runs for root and for other users alike.
    if (device) cases.push_back({render(file("null")), 1, "null is not a regular file"});
    if (locked) cases.push_back({render(file("locked/out.wav")), 1, "cannot create a file in"});

    const std::set<std::string> before = workFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(commandLine(c.args));
        const ToolRun r = run(c.args);
        expectFailure(r, c.exitCode, c.message);
        EXPECT_EQ(workFiles(), before) << "an output or a temporary was left";
        // An output written through one of the names for the input would change these bytes even
        // if the list of files stayed the same.
        EXPECT_EQ(readBytes(in), input);
        EXPECT_TRUE(fs::is_fifo(file("fifo")));
        // symlink_status looks at the link itself. A plain status call would follow it and could
        // not tell a link from a regular file put in its place.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file("link-to-in.wav"))));
        if (device) {
            EXPECT_TRUE(fs::is_character_file(file("null")));
        }
    }
    // Done after the loop, because the case that writes into this folder needs it locked while it
    // runs.
    if (locked) fs::permissions(file("locked"), fs::perms::owner_all);
}

TEST_F(RenderTool, WritesThroughASymlinkToItsFile) {
    const Sound input = noise(300, 2, 44100, 6);
    writeSound(file("in.wav"), input);
    fs::create_directory(file("takes"));
    // An existing file with other content, so that finding the rendered sound there proves it was
    // replaced.
    writeBytes(file("takes/take.wav"), {'o', 'l', 'd'});
    fs::create_symlink("takes/take.wav", file("out.wav"));
    expectSuccess(
        run({"-q", "--plugin", FAKE_PLUGIN_NONE, "--tail", "0", file("in.wav"), file("out.wav")}));
    // Renaming a finished file onto out.wav would replace the link itself; it has to remain a link
    // while its target gets the new content.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file("out.wav"))));
    expectSameBits(readSound(file("takes/take.wav")).samples, input.samples);
    EXPECT_EQ(workFiles(), (std::set<std::string>{"in.wav", "out.wav", "takes"}));
    // The list of the work folder above shows takes only as one name, so the files inside it are
    // counted separately: the take alone may be there.
    EXPECT_EQ(std::distance(fs::directory_iterator(file("takes")), fs::directory_iterator()), 1)
        << "the temporary was staged beside the file and renamed onto it";
}

TEST_F(RenderTool, CountsNonFiniteSamplesAndNeverWritesThemAsFullScale) {
    // The plug-in turns each input sample of magnitude 4 or more into a NaN.
    Sound input = noise(1000, 2, 44100, 12);
    // Positions in the interleaved samples, not frames: 100 is the left sample of frame 50, 501
    // the right one of frame 250 and 1500 the left one of frame 750. Both channels are covered.
    const std::size_t hot[] = {100, 501, 1500};
    for (const std::size_t i : hot) input.samples[i] = 8.0f;
    writeSound(file("in.wav"), input);
    const struct {
        const char* format;
        const char* note;
    } cases[] = {{"pcm16", "they were written as 0"}, {"float", "they are in the file as they came"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const ToolRun r = run({"--plugin", FAKE_PLUGIN_NAN_ON_HOT_INPUT, "--tail", "0", "--format",
                               c.format, file("in.wav"), file("out.wav")});
        expectSuccess(r);
        EXPECT_NE(r.err.find("3 samples from the plug-in were NaN or infinite; " +
                             std::string(c.note)),
                  std::string::npos)
            << r.err;
        // A NaN is reported on its own and must not be counted among the clipped samples as well.
        EXPECT_EQ(r.err.find("clipped"), std::string::npos) << r.err;
        const Sound output = readSound(file("out.wav"));
        ASSERT_EQ(output.samples.size(), input.samples.size());
        for (const std::size_t i : hot) {
            // A float file can hold a NaN and keeps it; an integer file cannot, so 0 is written
            // there. Full scale in its place would be a loud click.
            if (std::string(c.format) == "float") {
                EXPECT_TRUE(std::isnan(output.samples[i])) << "sample " << i;
            } else {
                EXPECT_EQ(output.samples[i], 0.0f) << "sample " << i;
            }
        }
    }

    // Nothing but NaN is no render at all.
    Sound allHot = input;
    // The value is negative to show that the sign does not matter: its magnitude is above 4 in
    // each sample, so no finite sample is left.
    std::fill(allHot.samples.begin(), allHot.samples.end(), -8.0f);
    writeSound(file("hot.wav"), allHot);
    // Removes the last good output before the folder is listed. If it stayed, a file written by
    // the failing run would go unnoticed in the comparison.
    fs::remove(file("out.wav"));
    const std::set<std::string> before = workFiles();
    const ToolRun r = run({"--plugin", FAKE_PLUGIN_NAN_ON_HOT_INPUT, "--tail", "0", "--format",
                           "pcm24", file("hot.wav"), file("out.wav")});
    expectFailure(r, 1, "every sample the plug-in gave is NaN or infinite");
    EXPECT_EQ(workFiles(), before);
}

TEST_F(RenderTool, ACrashOrAHangUpLeavesNoTemporary) {
    writeSound(file("in.wav"), noise(6000, 2, 44100, 13));
    const std::set<std::string> before = workFiles();
    const std::vector<std::string> render = {"--block", "64", "--tail", "0", file("in.wav"),
                                             file("out.wav")};
    // Runs the same render through the plug-in given, so the two endings below differ only in what
    // that plug-in does.
    auto through = [&](const char* plugin) {
        std::vector<std::string> args = {"--plugin", plugin};
        args.insert(args.end(), render.begin(), render.end());
        return run(args);
    };

    const ToolRun crash = through(FAKE_PLUGIN_CRASHES);
    // The process must still end by the signal after it has printed its message, so that a shell
    // or a calling program sees a crash and not an ordinary failure.
    EXPECT_EQ(crash.signal, SIGSEGV) << "exit " << crash.exitCode << ": " << crash.err;
    EXPECT_NE(crash.err.find("crashed with an invalid memory access (SIGSEGV)"), std::string::npos)
        << crash.err;
    EXPECT_EQ(workFiles(), before);

    const ToolRun hangUp = through(FAKE_PLUGIN_HANGS_UP);
    // A hang-up, unlike the crash, ends as an ordinary failure: exit code 1 and a message, with no
    // signal reported.
    expectFailure(hangUp, 1, "interrupted; nothing written");
    EXPECT_EQ(workFiles(), before);
}

TEST_F(RenderTool, AnotherPluginsStateOfAnyLengthRoundTrips) {
    expectSuccess(run({"-q", "--plugin", FAKE_PLUGIN_KEEPS_STATE, "--state-out", file("first.bin")}));
    // With no state loaded, this plug-in's own state is 266 bytes of 0x5a; the sizes tried below
    // all differ from that.
    EXPECT_EQ(readBytes(file("first.bin")), std::vector<unsigned char>(266, 0x5a));

    std::mt19937 random(15);
    // A single byte, one byte more than the plug-in's own 266, and a size far beyond both: the
    // tool must not hold another plug-in to a fixed length.
    for (const std::size_t size : {std::size_t(1), std::size_t(267), std::size_t(100000)}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> state(size);
        for (unsigned char& b : state) b = static_cast<unsigned char>(random());
        writeBytes(file("saved.bin"), state);
        expectSuccess(run({"-q", "--plugin", FAKE_PLUGIN_KEEPS_STATE, "--state-in",
                           file("saved.bin"), "--state-out", file("again.bin")}));
        // The bytes are random, so one dropped, added or moved would almost surely show.
        EXPECT_EQ(readBytes(file("again.bin")), state);
    }
}

TEST_F(RenderTool, WarnsOfAnInputCutShort) {
    // Three seconds by the header, a tenth of that in the file.
    const Sound whole = noise(3 * 8000, 2, 8000, 16);
    const struct {
        const char* name;
        int format;
    } cases[] = {{"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                 {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSound(file(c.name), whole, c.format);
        // Cuts the file without touching its header, which goes on claiming 24000 frames. In
        // 16-bit stereo those take 96000 bytes, so about 2400 frames remain.
        fs::resize_file(file(c.name), fs::file_size(file(c.name)) / 10);
        // The number of frames that can still be read is taken from the cut file itself, as the
        // header's size makes it a little different for each format.
        const std::int64_t held = readSound(file(c.name)).frames();
        ASSERT_GT(held, 0);
        // Makes sure that the file really was cut: a tenth should be left, and a fifth is the most
        // allowed.
        ASSERT_LT(held, whole.frames() / 5);
        const ToolRun r = run({"--plugin", FAKE_PLUGIN_NONE, "--tail", "0", file(c.name),
                               file("out.wav")});
        expectSuccess(r);
        EXPECT_NE(r.err.find("warning: input " + file(c.name) + " is cut short: its header gives"),
                  std::string::npos)
            << r.err;
        // The output holds what was there to read. It is not filled up with silence to the length
        // the header claims.
        EXPECT_EQ(readSound(file("out.wav")).frames(), held);
    }
}

TEST_F(RenderTool, GivesNoSpeedForARenderTooShortToTime) {
    // Includes an input without a single frame, which with a tail of 0 must still give a
    // successful run.
    for (const std::int64_t frames : {0, 1, 100}) {
        SCOPED_TRACE(frames);
        writeSound(file("in.wav"), noise(frames, 2, 44100, 17));
        const ToolRun r =
            run({"--plugin", FAKE_PLUGIN_NONE, "--tail", "0", file("in.wav"), file("out.wav")});
        expectSuccess(r);
        EXPECT_NE(r.err.find("quorvane-render: wrote"), std::string::npos) << r.err;
        // The speed is a ratio to the time taken, which means nothing for so few frames, so the
        // phrase has to be absent while the line about the written file stays.
        EXPECT_EQ(r.err.find("real time"), std::string::npos) << r.err;
    }
}

}  // namespace
