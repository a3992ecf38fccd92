// quorvane-render under faults a careful user meets: a disk that fails in the
// middle of a file, a full disk, signals at chosen moments, a hang-up
// disposition inherited from nohup. No success is reported over a damaged
// result, and nothing is left behind.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

class Faults : public tooltest::ToolTest {};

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

}  // namespace
