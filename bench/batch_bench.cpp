// A batch through quorvane-render as a user runs it: 64 files of 10 s of
// stereo noise at 44.1 kHz, rendered with -j 1, 2, 4, 8 and one per processor.
// Each iteration is the whole batch, from starting the tool to its exit.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int fileCount = 64;
constexpr int rate = 44100;
constexpr int fileSeconds = 10;
constexpr const char* tailSeconds = "1";  // a fixed tail, so every run renders the same audio

// The inputs, written once, in a folder of their own that is removed at exit.
struct Inputs {
    fs::path folder;
    std::vector<std::string> files;

    Inputs() {
        std::string pattern = (fs::temp_directory_path() / "batch-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        std::mt19937 random(1);
        std::uniform_real_distribution<float> level(-0.3f, 0.3f);
        std::vector<float> samples(std::size_t(2) * rate * fileSeconds);
        for (int i = 0; i < fileCount; ++i) {
            for (float& s : samples) s = level(random);
            files.push_back((folder / ("in" + std::to_string(i) + ".wav")).string());
            SF_INFO info{};
            info.samplerate = rate;
            info.channels = 2;
            info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
            SNDFILE* file = sf_open(files.back().c_str(), SFM_WRITE, &info);
            sf_writef_float(file, samples.data(), sf_count_t(samples.size() / 2));
            sf_close(file);
        }
    }
    ~Inputs() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

const Inputs& inputs() {
    static const Inputs made;
    return made;
}

int runBatch(int jobs) {
    std::vector<std::string> words = {RENDER_TOOL, "-q", "--tail", tailSeconds, "--overwrite",
                                      "-j", std::to_string(jobs), "--output-dir",
                                      (inputs().folder / "out").string()};
    words.insert(words.end(), inputs().files.begin(), inputs().files.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t child;
    if (posix_spawn(&child, RENDER_TOOL, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_Batch(benchmark::State& state) {
    const int jobs = static_cast<int>(state.range(0));
    inputs();
    for (auto _ : state) {
        if (runBatch(jobs) != 0) {
            state.SkipWithError("the batch failed");
            break;
        }
    }
    const double audioSeconds = double(fileCount) * fileSeconds;
    state.counters["files_per_s"] =
        benchmark::Counter(fileCount, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["realtime"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void jobCounts(benchmark::internal::Benchmark* b) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int jobs : {1, 2, 4, 8}) {
        if (jobs < cores) b->Arg(jobs);
    }
    b->Arg(cores);
}

BENCHMARK(BM_Batch)->Apply(jobCounts)->ArgName("jobs")->Unit(benchmark::kSecond)->UseRealTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
