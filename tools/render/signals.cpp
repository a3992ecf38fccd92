// Stopping a render on a request or a crash: a flag the render loop reads at
// each block, and handlers that remove the temporary files by the names kept
// for them, without allocating.
#include "render/signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace render {
namespace {

volatile std::sig_atomic_t interruptFlag = 0;
volatile std::sig_atomic_t anyCommitted = 0;  // a file of this run is in place

// Room for every file a run stages at once (the output, the state, the JSON
// and the plot), with some to spare.
constexpr int temporarySlots = 8;
constexpr std::size_t longestTemporaryName = 256;  // a name in a folder, not a path
char temporaryNames[temporarySlots][longestTemporaryName];
int temporaryFolders[temporarySlots];
volatile std::sig_atomic_t temporaryInUse[temporarySlots];

// Paths, not names in a folder held open: the scratch folder is the tool's own.
constexpr std::size_t longestScratchPath = 4096;
char scratchFolder[longestScratchPath];
char scratchFile[longestScratchPath];
volatile std::sig_atomic_t scratchInUse = 0;

}  // namespace

bool interruptRequested() { return interruptFlag != 0; }

int rememberTemporary(int folder, const std::string& name) {
    if (name.size() >= longestTemporaryName) return -1;
    for (int slot = 0; slot < temporarySlots; ++slot) {
        if (temporaryInUse[slot]) continue;
        std::memcpy(temporaryNames[slot], name.c_str(), name.size() + 1);
        temporaryFolders[slot] = folder;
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

void rememberScratch(const std::filesystem::path& folder, const std::filesystem::path& file) {
    const std::string folderName = folder.string();
    const std::string fileName = file.string();
    if (folderName.size() >= longestScratchPath || fileName.size() >= longestScratchPath) return;
    std::memcpy(scratchFolder, folderName.c_str(), folderName.size() + 1);
    std::memcpy(scratchFile, fileName.c_str(), fileName.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    scratchInUse = 1;
}

void forgetScratch() { scratchInUse = 0; }

void noteCommitted() { anyCommitted = 1; }

namespace {

// The temporaries first: the scratch folder can go only once it is empty.
void removeTemporaries() {
    for (int slot = 0; slot < temporarySlots; ++slot) {
        if (temporaryInUse[slot]) unlinkat(temporaryFolders[slot], temporaryNames[slot], 0);
    }
    if (scratchInUse) {
        unlink(scratchFile);
        rmdir(scratchFolder);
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
        say(anyCommitted ? "quorvane-render: stopped at once; the files not yet complete were removed\n"
                         : "quorvane-render: stopped at once; nothing written\n");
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

// The program ends while a file is staged only when the plug-in calls exit():
// the render never reached its end, so its files go and the status says so.
void onExitDuringRender() {
    bool staged = scratchInUse != 0;
    for (int slot = 0; slot < temporarySlots; ++slot) staged = staged || temporaryInUse[slot];
    if (!staged) return;
    removeTemporaries();
    say("quorvane-render: the plug-in ended the program during the render; nothing written\n");
    _exit(1);
}

// A crash may come from a stack that has overflowed: its handler runs on a stack of its own.
alignas(16) char crashStack[1 << 16];

}  // namespace

void watchSignals(bool restartCalls) {
    static const bool exitWatched = std::atexit(onExitDuringRender) == 0;
    (void)exitWatched;
    struct sigaction request {};
    request.sa_handler = onInterrupt;
    // A request that comes while another is handled waits for it, so that it
    // is always seen as the second.
    sigemptyset(&request.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&request.sa_mask, signal);
    // A read or write under way is resumed, not failed.
    request.sa_flags = restartCalls ? SA_RESTART : 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        // A request the caller chose to ignore (nohup, a shell's background job)
        // stays ignored: the render outlives the terminal, as it was asked to.
        struct sigaction inherited {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(signal, &request, nullptr);
    }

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

}  // namespace render
