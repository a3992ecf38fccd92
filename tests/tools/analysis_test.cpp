// The decay measurement against responses whose answers are known: noise that
// decays at a set rate in each octave band, a pure delay, channels alike and
// opposite, and responses that cannot be measured.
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

void expectT60(const nlohmann::json& band, double expected) {
    SCOPED_TRACE(band.dump());
    ASSERT_TRUE(band["t60"].is_number());
    EXPECT_NEAR(band["t60"].get<double>(), expected, 0.02 * expected);
    EXPECT_EQ(band["t60From"], "T30");
    EXPECT_NEAR(band["t20"]["t60"].get<double>(), expected, 0.02 * expected);
    // The fit's stretch starts where the curve is 5 dB down: for a pure
    // exponential, at t60 / 12 after the first arrival.
    EXPECT_NEAR(band["t30"]["fromSeconds"].get<double>(), expected / 12, 0.02 * expected);
}

TEST_F(Analysis, DecayTimeOfDecayingNoise) {
    // White noise: the whole response shows its decay time, the early decay
    // too. (Within one octave, noise's own ups and downs move a fit by a few
    // per cent; the bands are measured on sines below.)
    constexpr double t60 = 1.2;
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<double> left(std::size_t(2.5 * rate)), right(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = noise(random) * decay(double(i) / rate, t60);
        right[i] = noise(random) * decay(double(i) / rate, t60);
    }
    const nlohmann::json report = measure(left, right);
    expectT60(bandNamed(report, "broadband"), t60);
    EXPECT_NEAR(bandNamed(report, "broadband")["edt"]["t60"].get<double>(), t60, 0.02 * t60);
    // Independent noise on the two channels.
    EXPECT_NEAR(report["tailCorrelation"].get<double>(), 0.0, 0.05);
}

TEST_F(Analysis, DecayTimesOfEachOctaveBand) {
    // Longer at low frequencies, as in a room: a decaying sine at each band's
    // centre, of another phase on each channel. Each band must show its own
    // decay, its neighbours' an octave away shut out.
    const struct {
        const char* name;
        double centreHz;
        double t60;
    } bands[] = {{"125 Hz", 125, 1.6},  {"250 Hz", 250, 1.4}, {"500 Hz", 500, 1.2},
                 {"1 kHz", 1000, 1.0},  {"2 kHz", 2000, 0.8}, {"4 kHz", 4000, 0.6},
                 {"8 kHz", 8000, 0.4}};
    std::vector<double> left(std::size_t(2.5 * rate)), right(left.size());
    for (const auto& band : bands) {
        addDecayingSine(left, band.centreHz, band.t60, 0.3);
        addDecayingSine(right, band.centreHz, band.t60, 2.1);
    }
    const nlohmann::json report = measure(left, right);
    for (const auto& band : bands) {
        SCOPED_TRACE(band.name);
        expectT60(bandNamed(report, band.name), band.t60);
    }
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
                             "125 Hz", "8 kHz", "T30", "-5 to -35 dB", "Broadband T30 fitted from"}) {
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
    });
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
                                              "it exports no quorvane_plot_draw_1"},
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
