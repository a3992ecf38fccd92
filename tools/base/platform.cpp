// The render tool's POSIX pieces: own path and the files that come with it,
// terminal test and width, temporary files that become the
// output by a rename, and the signals that stop a render.
#include "base/platform.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <system_error>

#include "base/failure.h"

namespace render {
namespace {

volatile std::sig_atomic_t interruptFlag = 0;

// Room for the output and the state file, with some to spare; names longer than
// a system path can be are not remembered.
constexpr int temporarySlots = 4;
constexpr std::size_t longestTemporaryName = 4096;
char temporaryNames[temporarySlots][longestTemporaryName];
volatile std::sig_atomic_t temporaryInUse[temporarySlots];

std::filesystem::path folderOf(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::string systemReason(int error) { return std::strerror(error); }

}  // namespace

bool interruptRequested() { return interruptFlag != 0; }

int rememberTemporary(const std::filesystem::path& path) {
    const std::string name = path.string();
    if (name.size() >= longestTemporaryName) return -1;
    for (int slot = 0; slot < temporarySlots; ++slot) {
        if (temporaryInUse[slot]) continue;
        std::memcpy(temporaryNames[slot], name.c_str(), name.size() + 1);
        // The name is whole before a handler can see the slot in use.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        temporaryInUse[slot] = 1;
        return slot;
    }
    return -1;
}

void forgetTemporary(int slot) {
    if (slot >= 0 && slot < temporarySlots) temporaryInUse[slot] = 0;
}

std::filesystem::path executablePath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self;
}

std::vector<std::filesystem::path> placesOfOwnFile(const std::string& fileName,
                                                   const std::filesystem::path& built,
                                                   const std::filesystem::path& installFolder,
                                                   const std::filesystem::path& configuredFolder) {
    std::vector<std::filesystem::path> places;
    const auto add = [&places](const std::filesystem::path& place) {
        if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    };
    const std::filesystem::path self = executablePath();
    if (!self.empty()) add(self.parent_path() / fileName);
    add(built);
    if (installFolder.is_absolute()) {
        add(installFolder / fileName);
    } else if (!self.empty()) {
        add((self.parent_path() / installFolder / fileName).lexically_normal());
    }
    add(configuredFolder / fileName);
    return places;
}

std::filesystem::path firstFileAmong(const std::vector<std::filesystem::path>& places,
                                     std::string& looked) {
    looked.clear();
    for (const auto& place : places) {
        std::error_code error;
        if (std::filesystem::is_regular_file(place, error)) return place;
        looked += (looked.empty() ? "" : ", ") + place.string();
    }
    return {};
}

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

int terminalColumns(std::FILE* stream) {
    struct winsize size;
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

namespace {

void removeTemporaries() {
    for (int slot = 0; slot < temporarySlots; ++slot) {
        if (temporaryInUse[slot]) unlink(temporaryNames[slot]);
    }
}

void say(const char* text) {
    const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// The system's own end for the signal: the parent sees what stopped the program.
[[noreturn]] void endBySignal(int signal) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);  // a signal whose default is to go on, which none of ours is
}

extern "C" void onInterrupt(int signal) {
    if (interruptFlag) {
        // The render did not reach the end of a block since the first request.
        removeTemporaries();
        say("quorvane-render: stopped at once; nothing written\n");
        endBySignal(signal);
    }
    interruptFlag = 1;
}

const char* crashName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "an invalid memory access (SIGSEGV)";
        case SIGBUS:
            return "a bus error (SIGBUS)";
        case SIGILL:
            return "an illegal instruction (SIGILL)";
        case SIGFPE:
            return "an arithmetic fault (SIGFPE)";
        default:
            return "an abort (SIGABRT)";
    }
}

extern "C" void onCrash(int signal) {
    removeTemporaries();
    say("quorvane-render: crashed with ");
    say(crashName(signal));
    say(", most likely inside the plug-in; nothing written\n");
    endBySignal(signal);
}

// A crash may come from a stack that has overflowed: its handler runs on a stack of its own.
alignas(16) char crashStack[1 << 16];

}  // namespace

void watchSignals() {
    struct sigaction request {};
    request.sa_handler = onInterrupt;
    sigemptyset(&request.sa_mask);
    request.sa_flags = SA_RESTART;  // a read or write under way is resumed, not failed
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &request, nullptr);

    stack_t stack {};
    stack.ss_sp = crashStack;
    stack.ss_size = sizeof crashStack;
    const bool ownStack = sigaltstack(&stack, nullptr) == 0;
    struct sigaction crash {};
    crash.sa_handler = onCrash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = ownStack ? SA_ONSTACK : 0;
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        sigaction(signal, &crash, nullptr);
    }
}

TemporaryFile createTemporaryBeside(const std::filesystem::path& target) {
    const std::filesystem::path folder = folderOf(target);
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    TemporaryFile file;
    file.descriptor = mkstemp(pattern.data());  // mode 0600, never an existing file
    if (file.descriptor < 0) {
        throw Failure("cannot create a file in " + folder.string() + ": " + systemReason(errno));
    }
    file.path = pattern;
    return file;
}

void finishTemporary(const TemporaryFile& file, const std::filesystem::path& target) {
    // A replaced file keeps its permissions; a new one gets what the user's umask allows.
    struct stat existing;
    mode_t mode;
    if (stat(target.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(file.descriptor, mode) != 0 || fsync(file.descriptor) != 0) {
        throw Failure("cannot write " + file.path.string() + ": " + systemReason(errno));
    }
}

void closeDescriptor(int descriptor) {
    if (descriptor >= 0) close(descriptor);
}

void startWriteback(int descriptor) {
#if defined(__linux__)
    sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)descriptor;  // the sync before the rename does it all
#endif
}

void writeAll(int descriptor, const void* data, std::size_t size, const std::string& name) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(descriptor, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Failure("cannot write " + name + ": " + systemReason(errno));
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace render
