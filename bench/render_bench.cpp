// The whole renderer as a user runs it: quorvane-render started as a program on
// 60 s of stereo noise, reading and writing 32-bit float WAV, block 512, with
// the automatic tail and with a fixed one, at 44.1 and 96 kHz. Each render is
// followed by the engine alone on the same frames, so that the two figures come
// from the same minutes of a machine whose speed drifts.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_signal.h"
#include "engine/engine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int inputSeconds = 60;
constexpr int rates[] = {44100, 96000};
constexpr int blockSize = 512;
// Long enough for the reverb of noise at the default settings to ring out
// most of the way, as a user's fixed tail would.
constexpr const char* fixedTailSeconds = "5";

// The inputs, written once before any timing and kept in memory for the
// engine's runs, and the folder the files live in, removed at the end.
class Material {
public:
    Material() {
        std::string pattern = (fs::temp_directory_path() / "render-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder = pattern;
        for (const int rate : rates) {
            noises.emplace_back(inputSeconds * rate, 7);
            const bench::StereoNoise<float>& noise = noises.back();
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
    const bench::StereoNoise<float>& noise(int rateIndex) const { return noises[rateIndex]; }

private:
    fs::path folder;
    std::vector<bench::StereoNoise<float>> noises;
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

// Seconds the engine alone takes for `frames` frames in blocks of the render's
// size: the input's noise, then silence as the tail, through the 32-bit call
// at the default settings, as the renderer runs it. A fresh instance, as each
// render has, built before the clock starts.
double engineSeconds(const bench::StereoNoise<float>& noise, int rate, std::int64_t frames) {
    auto engine = std::make_unique<quorvane::Engine>(16386u, 17000u);
    std::vector<float> silence(blockSize), outL(blockSize), outR(blockSize);
    std::vector<float> edgeL(blockSize), edgeR(blockSize);
    const Clock::time_point start = Clock::now();
    for (std::int64_t done = 0; done < frames;) {
        const int n = static_cast<int>(std::min<std::int64_t>(blockSize, frames - done));
        const float* in[2] = {silence.data(), silence.data()};
        if (done + n <= noise.frames()) {
            in[0] = noise.left.data() + done;
            in[1] = noise.right.data() + done;
        } else if (done < noise.frames()) {  // the block where the input ends
            const int fromInput = static_cast<int>(noise.frames() - done);
            std::fill(std::copy_n(noise.left.data() + done, fromInput, edgeL.begin()),
                      edgeL.end(), 0.0f);
            std::fill(std::copy_n(noise.right.data() + done, fromInput, edgeR.begin()),
                      edgeR.end(), 0.0f);
            in[0] = edgeL.data();
            in[1] = edgeR.data();
        }
        float* out[2] = {outL.data(), outR.data()};
        engine->process(in, out, n, quorvane::defaultParameters, static_cast<float>(rate));
        done += n;
    }
    benchmark::DoNotOptimize(outL.data());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Arguments: rate index, tail (0: automatic, 1: fixed). The time is the
// renderer's wall-clock time, the whole program from its start to its exit,
// file writes and the final sync included; the frames are those of the
// written file, input and tail. The engine runs alone on the same frames right
// after each render. On this shared machine either may run at half speed from
// one second to the next, by whatever else runs there, and the fastest of
// each seldom fall in the same minute; the ratio of each pair moves by a
// third, but the machine's swings move it up as often as down. `of_engine` is
// therefore the median over the pairs of the renderer's speed as a fraction of
// the engine's, and `engine_realtime` the engine's mean speed beside the
// renderer's `realtime`.
void renderer(benchmark::State& state) {
    const Material& files = material();
    if (!files.ready) {
        state.SkipWithError("cannot write the input files");
        return;
    }
    const int rateIndex = static_cast<int>(state.range(0));
    const int rate = rates[rateIndex];
    std::vector<std::string> args = {"-q", "--block", std::to_string(blockSize)};
    if (state.range(1) == 1) args.insert(args.end(), {"--tail", fixedTailSeconds});
    args.push_back(files.input(rate).string());
    args.push_back(files.output().string());

    std::int64_t frames = 0;
    double engineTotal = 0.0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!runTool(args)) {
            state.SkipWithError("quorvane-render failed");
            return;
        }
        const double renderTime = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(renderTime);
        frames = framesIn(files.output());
        // Each render makes a new file: replacing the last one would add the
        // file system's work of freeing it, which is no part of rendering.
        fs::remove(files.output());
        const double engineTime = engineSeconds(files.noise(rateIndex), rate, frames);
        engineTotal += engineTime;
        ratios.push_back(engineTime / renderTime);
    }
    bench::reportFrames(state, static_cast<double>(frames), rate);
    const double audioSeconds = static_cast<double>(frames) / rate;
    state.counters["engine_realtime"] = audioSeconds * state.iterations() / engineTotal;
    const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    state.counters["of_engine"] = ratios.empty() ? 0.0 : *middle;
}

BENCHMARK(renderer)
    ->ArgNames({"rate", "tail"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5.0);

}  // namespace

BENCHMARK_MAIN();
