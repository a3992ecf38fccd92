// The tool's test fixture: starting the built program with its output captured,
// and writing and reading back the files it works on.
#include "tool_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

// Runs a program as a child process and hands back its exit status and printed text, with helpers
// that make, write and read the sound and byte files it works on. SetUp makes the temporary folder
// that file, workFiles and runProgram build their paths from, so it has to succeed before they are
// used, and TearDown removes it. A run sends both output streams to files under `capture`, waits
// for the child, then copies them into the ToolRun. The child gets this process's environment
// through environ.
extern char** environ;

namespace tooltest {

void expectFailure(const ToolRun& r, int exitCode, const std::string& message) {
    EXPECT_EQ(r.exitCode, exitCode) << "expected to fail with \"" << message << "\"\n" << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos)
        << "expected \"" << message << "\" in\n" << r.err;
}

std::vector<unsigned char> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty, with no failure raised here.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Sound noise(std::int64_t frames, int channels, int rate, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(-0.5f, 0.5f);
    Sound sound{rate, channels, std::vector<float>(std::size_t(frames) * channels)};
    for (float& s : sound.samples) s = level(random);
    return sound;
}

Sound stereo(const std::vector<double>& left, const std::vector<double>& right, int rate) {
    Sound sound{rate, 2, {}};
    // The loop takes its length from `left`, so `right` must be at least as long. Left {a, b} and
    // right {c, d} become a, c, b, d.
    for (std::size_t i = 0; i < left.size(); ++i) {
        sound.samples.push_back(static_cast<float>(left[i]));
        sound.samples.push_back(static_cast<float>(right[i]));
    }
    return sound;
}

void writeSound(const fs::path& path, const Sound& sound, int format) {
    SF_INFO info{};
    info.samplerate = sound.rate;
    info.channels = sound.channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT_NE returns from this function only, so the calling test carries on after the failure
    // unless it checks for it.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The count is in frames, not samples: 2000 stereo floats are 1000 frames.
    EXPECT_EQ(sf_writef_float(file, sound.samples.data(), sound.frames()), sound.frames());
    sf_close(file);
}

Sound readSound(const fs::path& path) {
    // libsndfile wants the format field zero when opening to read, then fills in the rest.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        // gtest's ASSERT macros need a void function, so this one records the failure and returns
        // an empty Sound.
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return {};
    }
    Sound sound{info.samplerate, info.channels,
                std::vector<float>(std::size_t(info.frames) * info.channels)};
    EXPECT_EQ(sf_readf_float(file, sound.samples.data(), info.frames), info.frames);
    sf_close(file);
    return sound;
}

void ToolTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "render-tool-XXXXXX").string();
    // mkdtemp replaces the X's inside `pattern` itself, so `root` can be set only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    fs::create_directory(root / "work");
    fs::create_directory(root / "capture");
}

void ToolTest::TearDown() {
    std::error_code ignored;
    // With an error code passed in, a failed removal is not reported as an exception.
    fs::remove_all(root, ignored);
}

std::string ToolTest::file(const std::string& name) const {
    return (root / "work" / name).string();
}

std::set<std::string> ToolTest::workFiles(const std::string& folder) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "work" / folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

ToolRun ToolTest::run(const std::vector<std::string>& args) const {
    return runProgram(RENDER_TOOL, args);
}

ToolRun ToolTest::runProgram(const std::string& program,
                             const std::vector<std::string>& args) const {
    const std::string outPath = (root / "capture" / "out").string();
    const std::string errPath = (root / "capture" / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of `words`, so `words` must be complete before this loop and
    // outlive the spawn.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    ToolRun result;
    pid_t child;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // posix_spawn returns its error number instead of setting errno.
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
        return result;
    }
    int status = 0;
    // The captures are read only after the child has ended, when its output is complete.
    waitpid(child, &status, 0);
    // An exit with status 2 gives exitCode 2 and signal 0; death by signal 9 gives -1 and 9.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const auto out = readBytes(outPath);
    const auto err = readBytes(errPath);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

}  // namespace tooltest
