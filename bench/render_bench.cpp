// The whole renderer as a user runs it: quorvane-render started as a program on
// 60 s of stereo noise, reading and writing 32-bit float WAV, block 512, with
// the automatic tail and with a fixed one, at 44.1 and 96 kHz.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_signal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int inputSeconds = 60;
constexpr int rates[] = {44100, 96000};
// Long enough for the reverb of noise at the default settings to ring out
// most of the way, as a user's fixed tail would.
constexpr const char* fixedTailSeconds = "5";

// The inputs, written once before any timing, and the folder they live in,
// removed at the end.
class Material {
public:
    Material() {
        std::string pattern = (fs::temp_directory_path() / "render-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder = pattern;
        for (const int rate : rates) {
            const bench::StereoNoise<float> noise(inputSeconds * rate, 7);
            std::vector<float> interleaved(2 * std::size_t(noise.frames()));
            for (int k = 0; k < noise.frames(); ++k) {
                interleaved[2 * std::size_t(k)] = noise.left[k];
                interleaved[2 * std::size_t(k) + 1] = noise.right[k];
            }
            SF_INFO info{};
            info.samplerate = rate;
            info.channels = 2;
            info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
            SNDFILE* file = sf_open(input(rate).c_str(), SFM_WRITE, &info);
            if (file == nullptr) return;
            const bool whole = sf_writef_float(file, interleaved.data(), noise.frames()) ==
                               noise.frames();
            sf_close(file);
            if (!whole) return;
        }
        ready = true;
    }
    ~Material() {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }

    bool ready = false;
    fs::path input(int rate) const { return folder / ("in-" + std::to_string(rate) + ".wav"); }
    fs::path output() const { return folder / "out.wav"; }

private:
    fs::path folder;
};

const Material& material() {
    static const Material once;
    return once;
}

// Runs the tool to its end; false when it did not succeed.
bool runTool(std::vector<std::string> words) {
    words.insert(words.begin(), RENDER_TOOL);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t child;
    if (posix_spawn(&child, RENDER_TOOL, nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::int64_t framesIn(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return 0;
    sf_close(file);
    return info.frames;
}

// Arguments: rate index, tail (0: automatic, 1: fixed). The figures count the
// frames of the written file, input and tail, against wall-clock time: the
// whole program, from its start to its exit, file writes and the final sync
// included.
void renderer(benchmark::State& state) {
    const Material& files = material();
    if (!files.ready) {
        state.SkipWithError("cannot write the input files");
        return;
    }
    const int rate = rates[state.range(0)];
    std::vector<std::string> args = {"-q", "--block", "512"};
    if (state.range(1) == 1) args.insert(args.end(), {"--tail", fixedTailSeconds});
    args.push_back(files.input(rate).string());
    args.push_back(files.output().string());

    std::int64_t frames = 0;
    for (auto _ : state) {
        if (!runTool(args)) {
            state.SkipWithError("quorvane-render failed");
            return;
        }
        // Each render makes a new file: replacing the last one would add the
        // file system's work of freeing it, which is no part of rendering.
        state.PauseTiming();
        frames = framesIn(files.output());
        fs::remove(files.output());
        state.ResumeTiming();
    }
    bench::reportFrames(state, static_cast<double>(frames), rate);
}

BENCHMARK(renderer)
    ->ArgNames({"rate", "tail"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
