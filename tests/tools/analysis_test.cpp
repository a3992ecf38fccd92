// The decay measurement against responses whose answers are known: noise that
// decays at a set rate, alone and with what real responses bring (an offset, a
// noise floor, an abrupt end, a strong direct sound, a bent decay), a pure
// delay, channels alike and opposite, responses that cannot be measured, and
// several responses compared.
#include <cairo.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "tool_process.h"

namespace {

using tooltest::expectFailure;
using tooltest::ToolRun;
using tooltest::ToolTest;
using tooltest::stereo;
using tooltest::writeSound;
namespace fs = std::filesystem;

constexpr int rate = 44100;

// Amplitude that falls 60 dB in t60 seconds.
double decay(double seconds, double t60) { return std::pow(10.0, -3.0 * seconds / t60); }

// A sine at `hz` that decays with `t60`, from `phase`.
void addDecayingSine(std::vector<double>& out, double hz, double t60, double phase) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        out[i] += 0.3 * std::sin(2 * M_PI * hz * t + phase) * decay(t, t60);
    }
}

nlohmann::json bandNamed(const nlohmann::json& report, const std::string& name) {
    for (const auto& band : report["bands"]) {
        if (band["band"] == name) return band;
    }
    ADD_FAILURE() << "no band " << name << " in " << report.dump();
    return nlohmann::json::object();
}

class Analysis : public ToolTest {
protected:
    nlohmann::json measure(const std::vector<double>& left, const std::vector<double>& right) {
        writeSound(file("ir.wav"), stereo(left, right, rate));
        const ToolRun r = run({"--analyze-json", "-", file("ir.wav")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false);
    }
};

// Within 3 per cent, the most a measurement to room-acoustics grade may be off.
constexpr double tolerance = 0.03;

void expectT60(const nlohmann::json& band, double expected) {
    SCOPED_TRACE(band.dump());
    ASSERT_TRUE(band["t60"].is_number());
    EXPECT_NEAR(band["t60"].get<double>(), expected, tolerance * expected);
    EXPECT_EQ(band["t60From"], "T30");
    EXPECT_NEAR(band["t20"]["t60"].get<double>(), expected, tolerance * expected);
    // The fit's stretch starts where the curve is 5 dB down: for a pure
    // exponential, at t60 / 12 after the first arrival.
    EXPECT_NEAR(band["t30"]["fromSeconds"].get<double>(), expected / 12, 0.02 * expected);
    // One straight line: nothing flagged, nothing refused.
    EXPECT_EQ(band["flags"], nlohmann::json::array());
    EXPECT_EQ(band["refused"], nlohmann::json::object());
}

// What real responses bring, laid over a decay whose answer is known: an
// offset, a steady noise, an end where the decay is still loud, a strong
// direct sound.
struct Conditions {
    double seconds = 3.0;
    double dc = 0.0;            // added to every sample
    double noiseDb = -400.0;    // a steady white noise, in dB of the decay's start
    double cutAtDb = -400.0;    // the file ends where a 1.2 s decay has fallen this far
    double directEnergy = 0.0;  // a first frame holding this share of the decay's energy
};

constexpr double noiseT60 = 1.2;
constexpr double noiseLevel = 0.1;

// White noise decaying with noiseT60, of the seed's own sequence.
std::pair<std::vector<double>, std::vector<double>> decayingNoise(const Conditions& c,
                                                                  unsigned seed = 7) {
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::size_t frames = std::size_t(c.seconds * rate);
    if (c.cutAtDb > -400.0) frames = std::size_t(-c.cutAtDb / 60.0 * noiseT60 * rate);
    std::vector<double> left(frames), right(frames);
    const double floor = noiseLevel * std::pow(10.0, c.noiseDb / 20.0);
    for (std::size_t i = 0; i < frames; ++i) {
        const double d = noiseLevel * decay(double(i) / rate, noiseT60);
        left[i] = d * gauss(random) + floor * gauss(random) + c.dc;
        right[i] = d * gauss(random) + floor * gauss(random) + c.dc;
    }
    if (c.directEnergy > 0.0) {
        // The decay's energy per channel: its start level squared times the time
        // its energy takes to fall by 1/e, t60 / (6 ln 10).
        const double tail = noiseLevel * noiseLevel * noiseT60 / (6 * std::log(10.0)) * rate;
        left[0] = right[0] = std::sqrt(c.directEnergy * tail);
    }
    return {left, right};
}

// Longer at low frequencies, as in a room: a decaying sine at each band's
// centre, of another phase on each channel.
const struct {
    const char* name;
    double centreHz;
    double t60;
} sineBands[] = {{"125 Hz", 125, 1.6}, {"250 Hz", 250, 1.4}, {"500 Hz", 500, 1.2},
                 {"1 kHz", 1000, 1.0}, {"2 kHz", 2000, 0.8}, {"4 kHz", 4000, 0.6},
                 {"8 kHz", 8000, 0.5}};

std::pair<std::vector<double>, std::vector<double>> decayingSines(const Conditions& c) {
    std::vector<double> left(std::size_t(c.seconds * rate)), right(left.size());
    for (const auto& band : sineBands) {
        addDecayingSine(left, band.centreHz, band.t60, 0.3);
        addDecayingSine(right, band.centreHz, band.t60, 2.1);
    }
    std::mt19937 random(11);
    std::normal_distribution<double> gauss(0.0, 0.3 * std::pow(10.0, c.noiseDb / 20.0));
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] += c.dc + gauss(random);
        right[i] += c.dc + gauss(random);
    }
    return {left, right};
}

TEST_F(Analysis, DecayTimeOfDecayingNoise) {
    // White noise: the whole response shows its decay time, the early decay
    // too. (Within one octave, noise's own ups and downs move a fit by a few
    // per cent; the bands are measured on sines below.)
    const auto [left, right] = decayingNoise({.seconds = 2.5}, 5);
    const nlohmann::json report = measure(left, right);
    expectT60(bandNamed(report, "broadband"), noiseT60);
    EXPECT_NEAR(bandNamed(report, "broadband")["edt"]["t60"].get<double>(), noiseT60,
                tolerance * noiseT60);
    // Independent noise on the two channels.
    EXPECT_NEAR(report["tailCorrelation"].get<double>(), 0.0, 0.05);
}

TEST_F(Analysis, DecayTimesOfEachOctaveBand) {
    // Each band must show its own decay, its neighbours' an octave away held
    // 20 dB down by the band's filter (an IEC 61260 class 1 octave filter
    // holds them no further: a neighbour decaying far slower would show).
    const auto [left, right] = decayingSines({.seconds = 2.5});
    const nlohmann::json report = measure(left, right);
    for (const auto& band : sineBands) {
        SCOPED_TRACE(band.name);
        expectT60(bandNamed(report, band.name), band.t60);
    }
}

TEST_F(Analysis, DecayTimesStandUpToAnOffsetANoiseFloorAndAnAbruptEnd) {
    const struct {
        const char* what;
        Conditions conditions;
    } cases[] = {
        {"DC offset 28 dB below the peak", {.dc = 0.02}},
        {"noise 70 dB down", {.noiseDb = -70.0}},
        {"noise 60 dB down, the file cut off in it", {.seconds = 2.0, .noiseDb = -60.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [noiseLeft, noiseRight] = decayingNoise(c.conditions);
        const nlohmann::json noise = measure(noiseLeft, noiseRight);
        expectT60(bandNamed(noise, "broadband"), noiseT60);
        EXPECT_NEAR(bandNamed(noise, "broadband")["edt"]["t60"].get<double>(), noiseT60,
                    tolerance * noiseT60);
        const auto [sineLeft, sineRight] = decayingSines(c.conditions);
        const nlohmann::json sines = measure(sineLeft, sineRight);
        for (const auto& band : sineBands) {
            SCOPED_TRACE(band.name);
            expectT60(bandNamed(sines, band.name), band.t60);
        }
    }
}

TEST_F(Analysis, DecayCutShortIsMeasuredWhereItCanBeAndRefusedWithItsReasonWhereNot) {
    // 40 dB down: T20 still ends 10 dB above where the file ends, T30 not.
    auto [left, right] = decayingNoise({.cutAtDb = -40.0});
    nlohmann::json band = bandNamed(measure(left, right), "broadband");
    ASSERT_TRUE(band["t20"].is_object()) << band.dump();
    EXPECT_NEAR(band["t20"]["t60"].get<double>(), noiseT60, tolerance * noiseT60);
    EXPECT_EQ(band["t60From"], "T20");
    EXPECT_TRUE(band["t30"].is_null());
    EXPECT_NE(band["refused"]["t30"].get<std::string>().find("above the level where the file ends"),
              std::string::npos)
        << band.dump();
    EXPECT_EQ(band["floor"], "file end");

    // 20 dB down, as a long tail held to the render's limit: nothing measured,
    // every band saying why.
    std::tie(left, right) = decayingNoise({.cutAtDb = -20.0});
    const nlohmann::json report = measure(left, right);
    for (const auto& b : report["bands"]) {
        SCOPED_TRACE(b.dump());
        EXPECT_TRUE(b["t60"].is_null());
        EXPECT_TRUE(b["edt"].is_null());
        for (const char* figure : {"edt", "t20", "t30"}) {
            EXPECT_FALSE(b["refused"][figure].get<std::string>().empty()) << figure;
        }
    }
}

TEST_F(Analysis, StrongDirectSoundDoesNotStretchTheRangeAboveTheNoise) {
    // A direct sound as strong as the whole tail, the tail starting 40 dB above
    // the noise: the T30 stretch would end 8 dB above it, so T30 is refused;
    // T20 ends 18 dB above and stands.
    const auto [left, right] = decayingNoise({.noiseDb = -40.0, .directEnergy = 1.0});
    const nlohmann::json band = bandNamed(measure(left, right), "broadband");
    ASSERT_TRUE(band["t20"].is_object()) << band.dump();
    EXPECT_NEAR(band["t20"]["t60"].get<double>(), noiseT60, tolerance * noiseT60);
    EXPECT_TRUE(band["t30"].is_null());
    EXPECT_NE(band["refused"]["t30"].get<std::string>().find("above the band's noise floor"),
              std::string::npos)
        << band.dump();
    EXPECT_EQ(band["floor"], "noise");
}

TEST_F(Analysis, DecayThatIsNotOneLineIsFlagged) {
    // A bright early burst that stops, then a slower tail 20 dB down: two
    // slopes, whichever fit is printed.
    std::mt19937 random(3);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> left(3 * rate), right(3 * rate);
    for (std::size_t i = 0; i < left.size(); ++i) {
        const double t = double(i) / rate;
        const double level = 0.3 * decay(t, 0.25) + 0.03 * decay(t, 2.0);
        left[i] = level * gauss(random);
        right[i] = level * gauss(random);
    }
    writeSound(file("ir.wav"), stereo(left, right, rate));
    const ToolRun r = run({"--analyze-json", "-", file("ir.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json band = bandNamed(nlohmann::json::parse(r.out), "broadband");
    ASSERT_TRUE(band["t60"].is_number()) << band.dump();
    ASSERT_FALSE(band["flags"].empty()) << band.dump();
    EXPECT_NE(band["flags"][0].get<std::string>().find("not one straight line"), std::string::npos);
    EXPECT_GT(band["t30"]["nonLinearityPerMille"].get<double>(), 10.0);

    const ToolRun table = run({"--analyze", file("ir.wav")});
    EXPECT_NE(table.out.find("T30!"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("broadband  !: not one straight line"), std::string::npos) << table.out;
}

TEST_F(Analysis, RefusesSamplesThatAreNotFiniteNumbers) {
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        SCOPED_TRACE(bad);
        auto [left, right] = decayingNoise({.seconds = 1.0});
        right[1000] = bad;
        writeSound(file("ir.wav"), stereo(left, right, rate));
        const ToolRun r = run({"--analyze", "--analyze-json", file("ir.json"), file("ir.wav")});
        expectFailure(r, 1, "holds 1 samples that are NaN or infinite, the first at frame 1000");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(file("ir.json")));
    }
}

TEST_F(Analysis, ClippedResponseIsMeasuredWithAWarning) {
    auto [left, right] = decayingNoise({.seconds = 2.0});
    writeSound(file("clean.wav"), stereo(left, right, rate));
    for (auto* channel : {&left, &right}) {
        for (double& x : *channel) x = std::clamp(x * 40.0, -1.0, 1.0);
    }
    writeSound(file("clipped.wav"), stereo(left, right, rate), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const ToolRun clean = run({"--analyze-json", "-", file("clean.wav")});
    EXPECT_EQ(clean.err, "");
    EXPECT_EQ(nlohmann::json::parse(clean.out)["clippedSamples"], 0);
    const ToolRun clipped = run({"--analyze-json", "-", file("clipped.wav")});
    ASSERT_EQ(clipped.exitCode, 0) << clipped.err;
    EXPECT_NE(clipped.err.find("warning: " + file("clipped.wav") + " looks clipped"), std::string::npos)
        << clipped.err;
    EXPECT_GT(nlohmann::json::parse(clipped.out)["clippedSamples"].get<int>(), 1000);
}

TEST_F(Analysis, BandsAboveNyquistAreListedAsSuch) {
    std::mt19937 random(2);
    std::normal_distribution<double> gauss(0.0, 0.1);
    std::vector<float> samples(2 * 8000 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = float(gauss(random) * decay(double(i / 2) / 8000, 0.7));
    }
    writeSound(file("ir.wav"), {8000, 2, samples});
    const ToolRun r = run({"--analyze-json", "-", file("ir.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json report = nlohmann::json::parse(r.out);
    EXPECT_EQ(report["bands"].size(), 8u);
    for (const char* name : {"4 kHz", "8 kHz"}) {
        const nlohmann::json band = bandNamed(report, name);
        EXPECT_TRUE(band["aboveNyquist"].get<bool>()) << name;
        EXPECT_NE(band["refused"]["t30"].get<std::string>().find("above the Nyquist frequency (4000 Hz)"),
                  std::string::npos);
    }
    EXPECT_FALSE(bandNamed(report, "2 kHz")["aboveNyquist"].get<bool>());
    EXPECT_TRUE(bandNamed(report, "2 kHz")["t60"].is_number());
    const ToolRun table = run({"--analyze", file("ir.wav")});
    EXPECT_NE(table.out.find("8 kHz      above Nyquist"), std::string::npos) << table.out;

    // Three channels are no stereo response, and the message says so in the
    // measurement's terms.
    writeSound(file("three.wav"), tooltest::noise(8000, 3, 8000, 1));
    const ToolRun three = run({"--analyze", file("three.wav")});
    expectFailure(three, 1, "has 3 channels; a response to measure is mono or stereo");
    EXPECT_EQ(three.err.find("plug-in"), std::string::npos) << three.err;
}

TEST_F(Analysis, ComparesResponsesSideBySideAndWritesNoneOfThem) {
    std::mt19937 random(4);
    std::normal_distribution<double> gauss(0.0, 0.1);
    const double t60s[] = {0.8, 1.6};
    std::vector<std::string> names;
    for (double t60 : t60s) {
        std::vector<double> left(3 * rate), right(3 * rate);
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = gauss(random) * decay(double(i) / rate, t60);
            right[i] = gauss(random) * decay(double(i) / rate, t60);
        }
        names.push_back(file("ir-" + std::to_string(names.size()) + ".wav"));
        writeSound(names.back(), stereo(left, right, rate));
    }
    const auto before = {tooltest::readBytes(names[0]), tooltest::readBytes(names[1])};
    const auto times = {fs::last_write_time(names[0]), fs::last_write_time(names[1])};

    const ToolRun table = run({"--compare", names[0], names[1], "--plot", file("both.png")});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    for (const std::string& text : {std::string("Decays compared"), "1  " + names[0], "2  " + names[1]}) {
        EXPECT_NE(table.out.find(text), std::string::npos) << text << " missing from\n" << table.out;
    }
    EXPECT_TRUE(fs::exists(file("both.png")));
    const ToolRun json = run({"--compare", "--analyze-json", "-", names[0], names[1]});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json list = nlohmann::json::parse(json.out);
    ASSERT_EQ(list.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(list[i]["file"], names[i]);
        const double t60 = list[i]["bands"][0]["t60"].get<double>();
        EXPECT_NEAR(t60, t60s[i], tolerance * t60s[i]);
        char shown[16];
        std::snprintf(shown, sizeof shown, "%.3f", t60);
        EXPECT_NE(table.out.find(shown), std::string::npos) << table.out;
    }

    // Asked to write onto one of them, directly or through a link, it refuses
    // before measuring.
    fs::create_symlink(names[1], file("link.png"));
    for (const auto& [option, name] : {std::pair{"--plot", file("link.png")},
                                       std::pair{"--analyze-json", names[1]}}) {
        expectFailure(run({"--compare", option, name, names[0], names[1]}), 1,
                      "is one of the files to compare; writing it would destroy it");
    }
    EXPECT_EQ(tooltest::readBytes(names[0]), *before.begin());
    EXPECT_EQ(tooltest::readBytes(names[1]), *(before.begin() + 1));
    EXPECT_EQ(fs::last_write_time(names[0]), *times.begin());
    EXPECT_EQ(fs::last_write_time(names[1]), *(times.begin() + 1));
}

TEST_F(Analysis, FirstArrivalOfAPureDelayIsExact) {
    // One frame of sound after a delay: its frame, whatever the level, and no
    // decay to fit, since the energy is gone within one frame.
    for (const double level : {1.0, 0.001}) {
        SCOPED_TRACE(level);
        std::vector<double> left(rate / 2), right(rate / 2);
        left[1234] = level;
        right[1234] = -level;
        const nlohmann::json report = measure(left, right);
        EXPECT_EQ(report["firstArrival"]["frame"], 1234);
        EXPECT_EQ(report["firstArrival"]["seconds"].get<double>(), 1234.0 / rate);
        EXPECT_TRUE(bandNamed(report, "broadband")["t60"].is_null());
        EXPECT_TRUE(report["tailCorrelation"].is_null());
    }
}

TEST_F(Analysis, CorrelationOfTheTail) {
    // Past the early part, the channels' likeness: the same, opposite, or
    // independent; what comes before it does not count.
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 0.3);
    const struct {
        double sign;
        double expected;
    } cases[] = {{1.0, 1.0}, {-1.0, -1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sign);
        std::vector<double> left(rate), right(rate);
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = noise(random) * decay(double(i) / rate, 0.5);
            // Unlike in the early part, so that it would show if counted.
            right[i] = i < std::size_t(0.08 * rate) ? noise(random) : c.sign * left[i];
        }
        right[0] = left[0] = 1.0;  // the first arrival at frame 0
        const nlohmann::json report = measure(left, right);
        EXPECT_NEAR(report["tailCorrelation"].get<double>(), c.expected, 1e-9);
        EXPECT_NEAR(report["tailStartSeconds"].get<double>(), 0.08, 1.0 / rate);
    }
}

TEST_F(Analysis, TableNamesEachBandAndTheFitRange) {
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<double> left(2 * rate), right(2 * rate);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = right[i] = noise(random) * decay(double(i) / rate, 0.8);
    }
    left[0] = right[0] = 1.0;  // the peak, at the start
    writeSound(file("ir.wav"), stereo(left, right, rate));
    const ToolRun r = run({"--analyze", file("ir.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* text : {"first arrival    0.0000 s", "L/R correlation  +1.000", "broadband",
                             "125 Hz", "8 kHz", "T30", "-5 to -35 dB", "fit ranges", "floor dB",
                             "trunc s", "xi"}) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text << " missing from\n" << r.out;
    }
}

TEST_F(Analysis, RefusesWhatCannotBeMeasured) {
    const struct {
        const char* what;
        std::size_t frames;
        std::size_t soundAt;  // frames.size() or more: silent
        const char* message;
    } cases[] = {
        {"silence", std::size_t(rate), std::size_t(rate), "is silent"},
        {"too short", std::size_t(0.05 * rate), 0, "wants at least 0.1 s"},
        {"arrival too late", std::size_t(rate), std::size_t(0.95 * rate), "wants at least 0.1 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> left(c.frames), right(c.frames);
        if (c.soundAt < c.frames) left[c.soundAt] = 0.5;
        writeSound(file("ir.wav"), stereo(left, right, rate));
        const ToolRun r = run({"--analyze", "--analyze-json", file("ir.json"), file("ir.wav")});
        expectFailure(r, 1, c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(file("ir.json")));
    }
}

TEST_F(Analysis, CommandLineFaults) {
    expectCommandLineFaults({
        {{"--analyze"}, "--analyze, --analyze-json and --plot want a FILE to measure"},
        {{"--analyze", "--list"}, "--list prints the parameters only"},
        {{"--analyze", "--analyze-json", "-", "x.wav"}, "both print on standard output"},
        {{"--analyze-json"}, "--analyze-json needs a value"},
        {{"--compare"}, "--compare measures the FILEs it is given and renders nothing"},
        {{"--compare", "--impulse", "a.wav"}, "--compare measures the FILEs it is given"},
        {{"--compare", "--output-dir", "out", "a.wav"}, "--compare cannot go with --output-dir"},
        {{"--compare", "--list"}, "--list prints the parameters only"},
    });
    // A user comparing two responses types --analyze with both first: the
    // help says what that does, and what to use.
    const ToolRun help = run({"--help"});
    for (const char* text : {"--analyze A B renders A through the plug-in", "use --compare",
                             "--compare FILE FILE..."}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
}

TEST_F(Analysis, PlotIsAValidPngOrSvgOfTheStatedSize) {
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<double> left(rate), right(rate);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = noise(random) * decay(double(i) / rate, 0.6);
        right[i] = noise(random) * decay(double(i) / rate, 0.6);
    }
    writeSound(file("ir.wav"), stereo(left, right, rate));
    ASSERT_EQ(run({"--plot", file("decay.PNG"), file("ir.wav")}).exitCode, 0);
    ASSERT_EQ(run({"--plot", file("decay.svg"), file("ir.wav")}).exitCode, 0);

    // Cairo reads the PNG back whole, at 1200 x 700.
    cairo_surface_t* png = cairo_image_surface_create_from_png(file("decay.PNG").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 1200);
    EXPECT_EQ(cairo_image_surface_get_height(png), 700);
    cairo_surface_destroy(png);

    const auto svgBytes = tooltest::readBytes(file("decay.svg"));
    const std::string svg(svgBytes.begin(), svgBytes.end());
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("width=\"1200pt\" height=\"700pt\""), std::string::npos) << svg.substr(0, 300);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // Its text is text, which a reader can select and search, not glyph outlines.
    EXPECT_NE(svg.find(">T60 (solid, filled) and EDT (dashed, open) per octave band</text>"),
              std::string::npos);
    EXPECT_NE(svg.find(">broadband</text>"), std::string::npos);
    EXPECT_EQ(svg.find("glyph"), std::string::npos);

    // Another extension is a command-line fault, and nothing is drawn.
    const ToolRun r = run({"--plot", file("decay.jpg"), file("ir.wav")});
    expectFailure(r, 2, "--plot wants a file name ending in .png or .svg");
    EXPECT_FALSE(fs::exists(file("decay.jpg")));
}

// A copy of the tool looks for its drawing module beside itself first, so a
// file there that is no module, or no drawing module, is what it finds: the
// run stops at set-up with the reason, before anything is rendered. (A module
// missing from every place cannot be shown from here: the copy still finds
// this build's own.)
TEST_F(Analysis, PlotModuleThatCannotBeUsedStopsTheRunBeforeRendering) {
    const std::string tool = file("quorvane-render");
    fs::copy_file(RENDER_TOOL_BINARY, tool);
    // A cross build starts the copy through the emulator, as it does the tool.
    std::vector<std::string> words;
    std::stringstream emulator(RENDER_TOOL_EMULATOR);
    for (std::string word; std::getline(emulator, word, '|');) words.push_back(word);
    words.insert(words.end(), {tool, "--impulse", file("ir.wav"), "--plot", file("ir.png")});
    const std::string program = words.front();
    words.erase(words.begin());

    const std::string module = file(fs::path(PLOT_MODULE).filename().string());
    const struct {
        std::string from;  // what lies beside the copy, by that name; empty: an empty file
        std::string message;
    } cases[] = {
        {"", "cannot load " + module},
        {FAKE_LIBRARY_WITHOUT_ENTRY, module + " is not this quorvane-render's drawing module: "
                                              "it exports no quorvane_plot_draw_2"},
    };
    for (const auto& c : cases) {
        fs::remove(module);
        if (c.from.empty()) {
            tooltest::writeBytes(module, {});
        } else {
            fs::copy_file(c.from, module);
        }
        expectFailure(runProgram(program, words), 1, c.message);
        EXPECT_FALSE(fs::exists(file("ir.wav"))) << c.message;
        EXPECT_FALSE(fs::exists(file("ir.png"))) << c.message;
    }
}

TEST_F(Analysis, MeasuresThePluginsOwnImpulseResponse) {
    // Through the plug-in: the response is written and measured in one run,
    // and the JSON file says what the table says.
    const ToolRun r = run({"-q", "--impulse", "--set", "regen=0.6", "--analyze", "--analyze-json",
                           file("ir.json"), file("ir.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(file("ir.wav")));
    const nlohmann::json report =
        nlohmann::json::parse(std::ifstream(file("ir.json")), nullptr, false);
    ASSERT_FALSE(report.is_discarded());
    const nlohmann::json broadband = bandNamed(report, "broadband");
    ASSERT_TRUE(broadband["t60"].is_number()) << broadband.dump();
    EXPECT_GT(broadband["t60"].get<double>(), 0.1);
    char t60[32];
    std::snprintf(t60, sizeof t60, "%.3f", broadband["t60"].get<double>());
    EXPECT_NE(r.out.find(t60), std::string::npos) << r.out;
    EXPECT_EQ(report["bands"].size(), 8u);

    // Without an OUTPUT, the response is measured and nothing is left behind. The
    // tool's temporary folder is one of this test's own (through TMPDIR), so that
    // other renders running meanwhile leave nothing in it.
    const fs::path temporaryFolder = root / "tmp";
    fs::create_directory(temporaryFolder);
    const char* const previous = std::getenv("TMPDIR");
    const std::string kept = previous ? previous : "";
    setenv("TMPDIR", temporaryFolder.c_str(), 1);
    const ToolRun measured = run({"--impulse", "--set", "regen=0.6", "--analyze-json", "-"});
    previous ? setenv("TMPDIR", kept.c_str(), 1) : unsetenv("TMPDIR");
    ASSERT_EQ(measured.exitCode, 0) << measured.err;
    EXPECT_EQ(measured.err, "");
    const nlohmann::json again = nlohmann::json::parse(measured.out);
    EXPECT_EQ(again["file"], "the impulse response");
    EXPECT_EQ(again["bands"], report["bands"]);
    EXPECT_TRUE(fs::is_empty(temporaryFolder));
}

}  // namespace
