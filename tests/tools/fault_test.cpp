// quorvane-render under faults a careful user meets: a disk that fails in the
// middle of a file, a full disk, signals at chosen moments, a hang-up
// disposition inherited from nohup. No success is reported over a damaged
// result, and nothing is left behind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tool_process.h"

extern char** environ;

namespace {

using tooltest::expectFailure;
using tooltest::noise;
using tooltest::readSound;
using tooltest::ToolRun;
using tooltest::writeSound;
namespace fs = std::filesystem;

// Whether a program is on PATH, as the shell would find it.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

pid_t spawn(const std::vector<std::string>& words) {
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return child;
}

// The folder `source` seen through a FUSE filesystem whose files fail with
// EIO from byte `failFrom` on. Mounted where it can be; `reason` says why not.
class FailingDisk {
public:
    FailingDisk(const fs::path& source, const fs::path& mountPoint, long long failFrom)
        : mountPoint(mountPoint) {
#ifndef FAILING_DISK
        (void)source, (void)failFrom;
        reason = "built without libfuse3";
#else
        const int fuse = open("/dev/fuse", O_RDWR);
        if (fuse < 0) {
            reason = "/dev/fuse cannot be opened here";
            return;
        }
        close(fuse);
        if (!onPath("fusermount3")) {
            reason = "no fusermount3 on PATH";
            return;
        }
        fs::create_directories(mountPoint);
        struct stat before;
        stat(mountPoint.c_str(), &before);
        server = spawn({FAILING_DISK, source.string(), mountPoint.string(),
                        std::to_string(failFrom), "-f", "-s"});
        // Mounted once the folder is another filesystem's root.
        for (int tries = 0; tries < 500 && server > 0; ++tries) {
            struct stat now;
            if (stat(mountPoint.c_str(), &now) == 0 && now.st_dev != before.st_dev) {
                mounted = true;
                return;
            }
            int status;
            if (waitpid(server, &status, WNOHANG) == server) server = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        reason = "the FUSE filesystem could not be mounted here";
#endif
    }
    ~FailingDisk() {
        if (mounted) {
            const pid_t unmount = spawn({"fusermount3", "-u", mountPoint.string()});
            int status;
            if (unmount > 0) waitpid(unmount, &status, 0);
        }
        if (server > 0) {
            int status;
            waitpid(server, &status, 0);
        }
    }
    bool ready() const { return mounted; }
    std::string reason;

private:
    fs::path mountPoint;
    pid_t server = -1;
    bool mounted = false;
};

// The tool started in the background, its output captured as ToolTest's run() does.
class RunningTool {
public:
    // Standard output goes to `out`: "" for a file of the capture, "-" for none at all.
    RunningTool(const fs::path& capture, const std::vector<std::string>& args,
                const std::vector<std::string>& before = {}, const std::string& out = "")
        : outPath(capture / "out"), errPath(capture / "err") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (out == "-") {
            posix_spawn_file_actions_addclose(&actions, 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? outPath.c_str() : out.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> words = before;
        words.push_back(RENDER_TOOL);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningTool() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            finish();
        }
    }
    void signal(int number) const { kill(pid, number); }
    ToolRun finish() {
        ToolRun result;
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
        pid = -1;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        const auto out = tooltest::readBytes(outPath);
        const auto err = tooltest::readBytes(errPath);
        result.out.assign(out.begin(), out.end());
        result.err.assign(err.begin(), err.end());
        return result;
    }
    pid_t pid = -1;

private:
    fs::path outPath, errPath;
};

// Waits, through inotify, for the first write into a staged file in `folder`
// (or the first of other `events`): a hidden name that starts as the target's
// does. Gives its path, or an empty one after ten seconds.
class StagedWatch {
public:
    explicit StagedWatch(const fs::path& folder, std::uint32_t events = IN_MODIFY | IN_CLOSE_WRITE)
        : folder(folder) {
        descriptor = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(descriptor, folder.c_str(), events);
    }
    ~StagedWatch() { close(descriptor); }
    fs::path firstWrite(const std::string& target) {
        const std::string prefix = "." + target + ".";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        alignas(inotify_event) char events[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{descriptor, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) continue;
            const ssize_t n = read(descriptor, events, sizeof events);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                const std::string name = event->len ? event->name : "";
                if (name.compare(0, prefix.size(), prefix) == 0) return folder / name;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return {};
    }

private:
    fs::path folder;
    int descriptor = -1;
};

// A disk with no room left: a tmpfs of one page, filled. Only root can mount
// one; `reason` says why there is none.
class FullDisk {
public:
    explicit FullDisk(const fs::path& mountPoint) : mountPoint(mountPoint) {
        fs::create_directories(mountPoint);
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=4k") != 0) {
            reason = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
            return;
        }
        mounted = true;
        tooltest::writeBytes(mountPoint / "filler", std::vector<unsigned char>(4096, 0));
    }
    ~FullDisk() {
        if (mounted) umount2(mountPoint.c_str(), MNT_DETACH);
    }
    bool ready() const { return mounted; }
    std::string reason;

private:
    fs::path mountPoint;
    bool mounted = false;
};

// Waits, through inotify, for a folder made in `parent` and then for the first
// write into a staged file in it. Gives the folder, or an empty path after ten
// seconds.
fs::path folderWithAStagedFile(const fs::path& parent) {
    const int descriptor = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(descriptor, parent.c_str(), IN_CREATE | IN_ONLYDIR);
    fs::path folder;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // The folder is watched as soon as it shows; a file written before
        // that is seen by its size.
        if (folder.empty()) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(parent, error)) folder = entry.path();
            if (!folder.empty()) inotify_add_watch(descriptor, folder.c_str(), IN_MODIFY);
        }
        if (!folder.empty()) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(folder, error)) {
                if (entry.path().filename().string()[0] == '.' && entry.file_size(error) > 0) {
                    close(descriptor);
                    return folder;
                }
            }
        }
        pollfd ready{descriptor, POLLIN, 0};
        alignas(inotify_event) char events[4096];
        if (poll(&ready, 1, 100) > 0) (void)read(descriptor, events, sizeof events);
    }
    close(descriptor);
    return {};
}

class Faults : public tooltest::ToolTest {
protected:
    RunningTool start(const std::vector<std::string>& args,
                      const std::vector<std::string>& before = {},
                      const std::string& out = "") const {
        return RunningTool(root / "capture", args, before, out);
    }
};

TEST_F(Faults, AReadErrorInTheInputIsAnErrorNotItsEnd) {
    // A second of noise at 96 kHz is 768 KB as float WAV: an error at 600 KB
    // comes in the read-ahead, one at 5000 bytes in the first read.
    fs::create_directories(file("disk"));
    writeSound(file("disk/take.wav"), noise(96000, 2, 96000, 1));
    writeSound(file("disk/take.flac"), noise(96000, 2, 96000, 2), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const struct {
        long long failFrom;
        const char* name;
    } cases[] = {{5000, "take.wav"}, {600000, "take.wav"}, {5000, "take.flac"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " failing from " + std::to_string(c.failFrom));
        FailingDisk disk(file("disk"), file("failing"), c.failFrom);
        if (!disk.ready()) GTEST_SKIP() << "no failing disk: " << disk.reason;
        const std::string input = file("failing/") + c.name;
        const ToolRun r =
            run({"--plugin", FAKE_PLUGIN_NONE, "--tail", "0", input, file("out.wav")});
        expectFailure(r, 1, "cannot read " + input + ": Input/output error");
        EXPECT_EQ(r.err.find("cut short"), std::string::npos) << r.err;
        EXPECT_EQ(workFiles(), (std::set<std::string>{"disk", "failing"}));
    }
}

TEST_F(Faults, AWavThatMayPassFourGibibytesIsRf64AndAnAiffIsRefused) {
    // 540 s at 1 MHz is 4.32 GB of float stereo: the header is seen as it is
    // first written, and the render stopped there. The slow plug-in keeps the
    // render from writing gigabytes before the stop arrives.
    const std::vector<std::string> long_ = {"--plugin", FAKE_PLUGIN_SLOW, "--impulse",
                                            "--rate", "1000000", "--tail", "540"};
    StagedWatch watch(root / "work");
    std::vector<std::string> args = long_;
    args.push_back(file("big.wav"));
    RunningTool tool = start(args);
    const fs::path staged = watch.firstWrite("big.wav");
    ASSERT_FALSE(staged.empty()) << "the render wrote nothing";
    const std::vector<unsigned char> start = tooltest::readBytes(staged);
    tool.signal(SIGTERM);
    expectFailure(tool.finish(), 1, "interrupted; nothing written");
    ASSERT_GE(start.size(), 4u);
    EXPECT_EQ(std::string(start.begin(), start.begin() + 4), "RF64");
    EXPECT_EQ(workFiles(), std::set<std::string>{});

    args = long_;
    args.push_back(file("big.aiff"));
    expectFailure(run(args), 1, "an AIFF file holds at most");
    EXPECT_EQ(workFiles(), std::set<std::string>{});
    // One that fits stays the WAV it was.
    expectSuccess(run({"-q", "--plugin", FAKE_PLUGIN_NONE, "--impulse", "--tail", "1", file("small.wav")}));
    const std::vector<unsigned char> small = tooltest::readBytes(file("small.wav"));
    EXPECT_EQ(std::string(small.begin(), small.begin() + 4), "RIFF");
}

TEST_F(Faults, InputsBeyondWhatMemoryHoldsAreRefusedBeforeAnyWork) {
    // 100 frames whose header claims 2^31 - 1 Hz: the automatic tail would
    // hold 30 s of that.
    tooltest::Sound fast = noise(100, 2, 44100, 3);
    writeSound(file("fast.wav"), fast, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<unsigned char> bytes = tooltest::readBytes(file("fast.wav"));
    const std::uint32_t rate = 0x7fffffff;
    for (int i = 0; i < 4; ++i) bytes[24 + i] = static_cast<unsigned char>(rate >> (8 * i));
    tooltest::writeBytes(file("fast.wav"), bytes);
    // One frame past the longest response measured, as small as a file can be.
    writeSound(file("long.wav"), tooltest::Sound{8000, 1, std::vector<float>((1 << 23) + 1)},
               SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--plugin", FAKE_PLUGIN_NONE, file("fast.wav"), file("out.wav")},
         "gives a sample rate of 2147483647 Hz; the tool renders at 1 to 1000000 Hz"},
        {{"--analyze", file("fast.wav")}, "gives a sample rate of 2147483647 Hz"},
        {{"--analyze", file("long.wav")}, "is longer than the 8388608 frames a decay is measured over"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        expectFailure(run(c.args), 1, c.message);
    }
    EXPECT_EQ(workFiles(), (std::set<std::string>{"fast.wav", "long.wav"}));
}

TEST_F(Faults, AnUnreadablePresetOrStateIsToldWithItsReason) {
    // A .fxp that fails from its third byte on, and a raw state from its tenth.
    fs::create_directories(file("disk"));
    tooltest::writeBytes(file("disk/p.fxp"), std::vector<unsigned char>(84, 0));
    tooltest::writeBytes(file("disk/s.qvs"), std::vector<unsigned char>(24, 0));
    for (const char* name : {"p.fxp", "s.qvs"}) {
        SCOPED_TRACE(name);
        FailingDisk disk(file("disk"), file("failing"), name[0] == 'p' ? 2 : 10);
        if (!disk.ready()) GTEST_SKIP() << "no failing disk: " << disk.reason;
        const std::string state = file("failing/") + name;
        expectFailure(run({"--state-in", state, "--list"}), 1,
                      "cannot read " + state + ": Input/output error");
    }
}

TEST_F(Faults, AFailedWriteToStandardOutputIsAFailure) {
    expectSuccess(run({"-q", "--impulse", "--tail", "1", file("ir.wav")}));
    const std::vector<std::string> printing[] = {
        {"--list"}, {"--analyze", file("ir.wav")}, {"--analyze-json", "-", file("ir.wav")}};
    for (const std::vector<std::string>& args : printing) {
        for (const char* out : {"/dev/full", "-"}) {
            SCOPED_TRACE(args[0] + std::string(" to ") + out);
            expectFailure(start(args, {}, out).finish(), 1, "cannot write to standard output");
        }
    }
    EXPECT_EQ(workFiles(), std::set<std::string>{"ir.wav"});
}

TEST_F(Faults, AHangUpIgnoredByTheCallerStaysIgnored) {
    // The plug-in brings a hang-up in its tenth call, as a closed terminal
    // does; under nohup the render goes on to its end.
    writeSound(file("in.wav"), noise(6000, 2, 44100, 4));
    const std::vector<std::string> args = {"--plugin", FAKE_PLUGIN_HANGS_UP, "--block", "64",
                                           "--tail", "0", file("in.wav"), file("out.wav")};
    const ToolRun r = start(args, {"nohup"}).finish();
    expectSuccess(r);
    EXPECT_EQ(readSound(file("out.wav")).frames(), 6000);
    // Without nohup, the same hang-up stops it.
    expectFailure(run(args), 1, "interrupted; nothing written");
}

TEST_F(Faults, AnOutputNamedNearTheLimitIsWritten) {
    // The longest names a folder takes: the temporary beside them must fit too.
    for (const std::size_t length : {std::size_t(248), std::size_t(255)}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".wav";
        expectSuccess(run({"-q", "--plugin", FAKE_PLUGIN_NONE, "--impulse", "--tail", "0.1", file(name)}));
        EXPECT_EQ(workFiles(), std::set<std::string>{name});
        fs::remove(file(name));
    }
}

TEST_F(Faults, APluginThatExitsDuringTheRenderLeavesNothingAndFails) {
    fs::create_directories(file("in"));
    writeSound(file("in/a.wav"), noise(6000, 2, 44100, 5));
    writeSound(file("in/b.wav"), noise(6000, 2, 44100, 6));
    const std::vector<std::string> render = {"--plugin", FAKE_PLUGIN_EXITS, "--block", "64",
                                             "--tail", "0"};
    std::vector<std::string> args = render;
    args.insert(args.end(), {file("in/a.wav"), file("out.wav")});
    expectFailure(run(args), 1, "the plug-in ended the program during the render; nothing written");
    EXPECT_EQ(workFiles(), std::set<std::string>{"in"});

    args = render;
    args.insert(args.end(), {"--output-dir", file("out"), file("in/a.wav"), file("in/b.wav")});
    const ToolRun batch = run(args);
    expectFailure(batch, 1, "rendered 0 of 2 files");
    EXPECT_NE(batch.err.find("2 failed"), std::string::npos) << batch.err;
    EXPECT_EQ(workFiles("out"), std::set<std::string>{});
}

TEST_F(Faults, AStopDuringALoneMeasurementLeavesNoTemporary) {
    expectSuccess(run({"-q", "--impulse", "--tail", "2", file("ir.wav")}));
    StagedWatch watch(root / "work");
    RunningTool tool = start({"--analyze-json", file("m.json"), file("ir.wav")});
    watch.firstWrite("m.json");
    tool.signal(SIGTERM);
    const ToolRun r = tool.finish();
    // Stopped, or done before the request came: never a temporary left.
    if (r.exitCode == 0) {
        EXPECT_EQ(workFiles(), (std::set<std::string>{"ir.wav", "m.json"}));
    } else {
        expectFailure(r, 1, "interrupted; nothing written");
        EXPECT_EQ(workFiles(), std::set<std::string>{"ir.wav"});
    }
}

TEST_F(Faults, AFailureAfterTheRenderReplacesNoFile) {
    // The measurement's file fails: a folder in its place before the render,
    // a full disk once the render is complete. Either way OUTPUT and the state
    // stay as they were, and no temporary is left.
    const std::vector<unsigned char> oldOutput(100, 'o'), oldState(24, 's');
    fs::create_directories(file("taken.json"));
    fs::create_directories(file("taken.png"));
    const struct {
        std::vector<std::string> measurement;
        std::string message;
        bool fullDisk;
    } cases[] = {
        {{"--analyze-json", file("taken.json")},
         "--analyze-json " + file("taken.json") + " is a folder", false},
        {{"--plot", file("taken.png")}, "--plot " + file("taken.png") + " is a folder", false},
        {{"--analyze-json", file("full/m.json")},
         "cannot write " + file("full/m.json") + ": No space left on device", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::optional<FullDisk> disk;
        if (c.fullDisk) {
            disk.emplace(file("full"));
            if (!disk->ready()) {
                std::printf("skipped the full disk: %s\n", disk->reason.c_str());
                continue;
            }
        }
        tooltest::writeBytes(file("ir.wav"), oldOutput);
        tooltest::writeBytes(file("s.qvs"), oldState);
        std::vector<std::string> args = {"--impulse", "--tail", "1", "--state-out", file("s.qvs")};
        args.insert(args.end(), c.measurement.begin(), c.measurement.end());
        args.push_back(file("ir.wav"));
        const ToolRun r = run(args);
        expectFailure(r, 1, c.message);
        EXPECT_EQ(r.err.find("wrote"), std::string::npos) << r.err;
        EXPECT_EQ(tooltest::readBytes(file("ir.wav")), oldOutput);
        EXPECT_EQ(tooltest::readBytes(file("s.qvs")), oldState);
        std::set<std::string> expected = {"ir.wav", "s.qvs", "taken.json", "taken.png"};
        if (c.fullDisk) {
            expected.insert("full");
            EXPECT_EQ(workFiles("full"), std::set<std::string>{"filler"});
        }
        EXPECT_EQ(workFiles(), expected);
        EXPECT_TRUE(fs::is_empty(file("taken.json")));
    }
}

TEST_F(Faults, ARequestDuringTheMeasurementAfterARenderReplacesNoFile) {
    // OUTPUT's temporary is closed once the render is complete; measuring its
    // 30 s then takes about a second, in which the request comes.
    const std::vector<unsigned char> oldOutput(100, 'o');
    tooltest::writeBytes(file("ir.wav"), oldOutput);
    StagedWatch watch(root / "work", IN_CLOSE_WRITE);
    RunningTool tool =
        start({"--impulse", "--tail", "30", "--analyze-json", file("m.json"), file("ir.wav")});
    ASSERT_FALSE(watch.firstWrite("ir.wav").empty()) << "the render was not completed";
    tool.signal(SIGINT);
    expectFailure(tool.finish(), 1, "interrupted; nothing written");
    EXPECT_EQ(tooltest::readBytes(file("ir.wav")), oldOutput);
    EXPECT_EQ(workFiles(), std::set<std::string>{"ir.wav"});
}

TEST_F(Faults, AFolderMovedDuringTheRenderKeepsItsFilesAndNoTemporary) {
    // The render's folder is renamed once OUTPUT's temporary is first written:
    // a render stopped then leaves nothing in it, and one that goes on puts
    // its file in place there. The slow plug-in makes the first last a
    // minute, the second half a second.
    const struct {
        const char* tail;
        bool stopped;
    } cases[] = {{"60", true}, {"0.05", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        fs::create_directories(file("before"));
        StagedWatch watch(root / "work" / "before");
        RunningTool tool = start({"--plugin", FAKE_PLUGIN_SLOW, "--impulse", "--rate", "8000",
                                  "--block", "8", "--tail", c.tail, file("before/out.wav")});
        ASSERT_FALSE(watch.firstWrite("out.wav").empty()) << "the render wrote nothing";
        fs::rename(file("before"), file("after"));
        if (c.stopped) {
            tool.signal(SIGTERM);
            expectFailure(tool.finish(), 1, "interrupted; nothing written");
            EXPECT_EQ(workFiles("after"), std::set<std::string>{});
        } else {
            expectSuccess(tool.finish());
            EXPECT_EQ(workFiles("after"), std::set<std::string>{"out.wav"});
            EXPECT_EQ(readSound(file("after/out.wav")).frames(), 401);
        }
        EXPECT_EQ(workFiles(), std::set<std::string>{"after"});
        fs::remove_all(file("after"));
    }
}

TEST_F(Faults, ASecondRequestDuringAMeasuredImpulseLeavesNoScratchFolder) {
    // The plug-in never returns from its first call: the first request cannot
    // be acted on, the second stops the tool at once. The tool's temporary
    // folder is this test's own (through TMPDIR).
    const fs::path temporaryFolder = root / "tmp";
    fs::create_directory(temporaryFolder);
    RunningTool tool = start({"--plugin", FAKE_PLUGIN_STALLS, "--impulse", "--analyze"},
                             {"env", "TMPDIR=" + temporaryFolder.string()});
    ASSERT_FALSE(folderWithAStagedFile(temporaryFolder).empty()) << "the render wrote nothing";
    tool.signal(SIGTERM);
    tool.signal(SIGINT);
    const ToolRun r = tool.finish();
    EXPECT_TRUE(r.signal == SIGINT || r.signal == SIGTERM) << r.exitCode << " " << r.err;
    EXPECT_NE(r.err.find("stopped at once; nothing written"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(temporaryFolder));
}

// Files whose renders last a minute each through the slow plug-in (10 ms a
// call, 6000 calls), so that the batch is surely under way when stopped.
class BatchUnderWay : public Faults {
protected:
    std::vector<std::string> slowBatch() {
        fs::create_directories(file("in"));
        std::vector<std::string> args = {"--plugin", FAKE_PLUGIN_SLOW, "--block", "8",
                                         "--tail", "6", "-j", "2", "--output-dir", file("out")};
        for (const char* name : {"a", "b", "c"}) {
            const std::string input = file("in/") + name + ".wav";
            writeSound(input, noise(100, 2, 8000, 7));
            args.push_back(input);
        }
        return args;
    }
    // Waits up to ten seconds for the folder to hold nothing.
    bool emptiesSoon(const std::string& folder) const {
        for (int tries = 0; tries < 1000; ++tries) {
            if (workFiles(folder).empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(BatchUnderWay, ARequestStopsTheChildrenAtOnce) {
    const std::vector<std::string> args = slowBatch();
    fs::create_directories(file("out"));
    StagedWatch watch(root / "work" / "out");
    RunningTool tool = start(args);
    ASSERT_FALSE(watch.firstWrite("a.wav").empty());
    const auto asked = std::chrono::steady_clock::now();
    tool.signal(SIGTERM);
    const ToolRun r = tool.finish();
    // Far sooner than the minute a render takes: the batch did not wait for one.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(30));
    expectFailure(r, 1, "rendered 0 of 3 files");
    EXPECT_NE(r.err.find("interrupted, 1 not started"), std::string::npos) << r.err;
    EXPECT_EQ(workFiles("out"), std::set<std::string>{});
}

TEST_F(BatchUnderWay, ItsChildrenGoWithIt) {
    const std::vector<std::string> args = slowBatch();
    fs::create_directories(file("out"));
    StagedWatch watch(root / "work" / "out");
    RunningTool tool = start(args);
    ASSERT_FALSE(watch.firstWrite("a.wav").empty());
    tool.signal(SIGKILL);
    tool.finish();
    // Stopped as a render is, each child removes its temporary.
    EXPECT_TRUE(emptiesSoon("out")) << "left: " << workFiles("out").size() << " files";
}

}  // namespace

namespace {

// The tasks (threads included, as the process limit counts them) that a user
// runs now, from every process's status in /proc.
int tasksOf(uid_t user) {
    int tasks = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::FILE* status = std::fopen((entry.path() / "status").c_str(), "r");
        if (!status) continue;
        char line[256];
        long uid = -1, threads = 0;
        while (std::fgets(line, sizeof line, status)) {
            std::sscanf(line, "Uid: %ld", &uid);
            std::sscanf(line, "Threads: %ld", &threads);
        }
        std::fclose(status);
        if (uid == static_cast<long>(user)) tasks += static_cast<int>(threads);
    }
    return tasks;
}

}  // namespace

TEST_F(Faults, ABatchThatCannotStartItsRendersEndsWithItsSummary) {
#if !defined(TOOL_RUNS_NATIVELY)
    GTEST_SKIP() << "the tool runs under an emulator, whose own threads the limit would count";
#endif
    // Run as an unprivileged user whose process limit the batch's own process
    // already fills, so that not one render can be started, as under `ulimit -u`.
    if (geteuid() != 0) GTEST_SKIP() << "only root can run the tool as another user here";
    constexpr uid_t nobody = 65534;
    fs::permissions(root, fs::perms::all);
    fs::permissions(root / "work", fs::perms::all);
    fs::create_directories(file("in"));
    fs::create_directories(file("out"));
    fs::permissions(file("out"), fs::perms::all);
    std::vector<std::string> args = {"--plugin", FAKE_PLUGIN_NONE, "--tail", "0", "-j", "2",
                                     "--output-dir", file("out")};
    for (const char* name : {"a", "b", "c"}) {
        writeSound(file("in/") + name + ".wav", noise(100, 2, 8000, 3));
        args.push_back(file("in/") + name + ".wav");
    }
    const std::string asNobody = "--reuid=" + std::to_string(nobody);
    const std::vector<std::string> user = {"setpriv", asNobody, "--regid=65534", "--clear-groups"};
    const std::string reachable = "setpriv " + asNobody + " --regid=65534 --clear-groups test -x '" +
                                  std::string(RENDER_TOOL) + "' -a -r '" + FAKE_PLUGIN_NONE + "'";
    if (std::system(reachable.c_str()) != 0) {
        GTEST_SKIP() << "the built tool is not reachable by an unprivileged user here";
    }
    // Leak checking at exit starts a thread of its own, which the limit would refuse.
    std::string sanitizer = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    std::vector<std::string> before = user;
    before.insert(before.end(), {"prlimit", "--nproc=" + std::to_string(tasksOf(nobody) + 1), "env",
                                 "ASAN_OPTIONS=" + sanitizer + (sanitizer.empty() ? "" : ":") +
                                     "detect_leaks=0"});
    const ToolRun r = start(args, before).finish();
    expectFailure(r, 1, "rendered 0 of 3 files");
    EXPECT_NE(r.err.find("cannot start a render: Resource temporarily unavailable, 3 not started"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(workFiles("out"), std::set<std::string>{});
}
