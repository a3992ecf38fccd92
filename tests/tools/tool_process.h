// quorvane-render started as a user starts it, in a folder of its own per
// test: the words it is given, its exit status and what it printed, and the
// sound and byte files it reads and writes there.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tooltest {

namespace fs = std::filesystem;

struct ToolRun {
    int exitCode = -1;  // -1 when a signal ended the run
    int signal = 0;     // the signal that did
    std::string out;
    std::string err;
};

// A run that failed as it should: its exit status (2 for the command line, 1
// for what running found) and a message that holds `message`.
void expectFailure(const ToolRun& r, int exitCode, const std::string& message);

std::vector<unsigned char> readBytes(const fs::path& path);
void writeBytes(const fs::path& path, const std::vector<unsigned char>& bytes);

// Interleaved samples, as a sound file holds them.
struct Sound {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;
    std::int64_t frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
};

// Uniform noise of the seed's own sequence, within -0.5 to 0.5.
Sound noise(std::int64_t frames, int channels, int rate, unsigned seed);
// Two channels, each as long as the other, as 32-bit floats.
Sound stereo(const std::vector<double>& left, const std::vector<double>& right, int rate);

void writeSound(const fs::path& path, const Sound& sound,
                int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT);
Sound readSound(const fs::path& path);

// A fresh folder per test: `work` holds the fixtures and what the tool
// writes, `capture` its standard output and error.
class ToolTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A name in `work`.
    std::string file(const std::string& name) const;
    // The names in `work`, or in a folder of it.
    std::set<std::string> workFiles(const std::string& folder = "") const;

    ToolRun run(const std::vector<std::string>& args) const;
    // Another copy of the tool, started the same way.
    ToolRun runProgram(const std::string& program, const std::vector<std::string>& args) const;
    void expectSuccess(const ToolRun& r) const { EXPECT_EQ(r.exitCode, 0) << r.err; }

    // Command lines the tool refuses (exit status 2), each with its message.
    struct CommandLineFault {
        std::vector<std::string> args;
        std::string message;
    };
    void expectCommandLineFaults(const std::vector<CommandLineFault>& faults) const {
        for (const CommandLineFault& fault : faults) expectFailure(run(fault.args), 2, fault.message);
    }

    fs::path root;
};

}  // namespace tooltest
