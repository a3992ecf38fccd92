// quorvane-render: renders a sound file, or the impulse response, through the
// plug-in library as a VST 2.4 host drives it, and writes the result; and the
// tool's other modes (presets, the decay measurement, a batch of files).
//
// Map of tools/ (each folder a library of its own, over the ones before it):
//   base/      what every piece shares: the two kinds of failure and their exit
//              statuses (failure.h), the tool's own files (own_files), the terminal
//              and its status line (terminal)
//   render/    the render session and its files: plugin_session (loading and
//              driving the effect through hostlib), renderer (the block loop and
//              the automatic tail, one template for both sample types), sound_file
//              (libsndfile reading and writing in large buffered blocks, with the
//              sample checks), background (the thread those blocks are read and
//              written on), staged_file and temporary_file (temporary-then-rename
//              output, the scratch response), signals (what stops a render and
//              what it removes), progress (the bar)
//   presets/   preset_file (the .fxp/.fxb containers), preset_state (the state
//              through the plug-in), factory_presets (by name, listed, exported)
//   analysis/  the decay measurement, its report, the drawing module's interface
//              and the module itself (quorvane-plot.so, loaded only for --plot)
//   batch/     a folder's worth of files, each in a process of its own
//   cli/       the command line: options (parsing into a mode), modes (one function
//              per mode), usage (--help, --version), and this file
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/modes.h"
#include "cli/options.h"

namespace {

// A standard output or error closed by the caller would hand its number to the
// first file the tool opens, and the table or a message would land in OUTPUT.
// It is held by /dev/null opened for reading: what is written there fails, and
// the check at the end reports it.
void holdClosedStandardStreams() {
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(stream, F_GETFD) < 0 && errno == EBADF) {
            const int held = open("/dev/null", O_RDONLY);
            if (held >= 0 && held != stream) {
                dup2(held, stream);
                close(held);
            }
        }
    }
}

// What was printed reached standard output whole, or the run failed: a table
// or JSON lost to a full disk or a closed pipe is no success.
int checkStandardOutput(int status) {
    errno = 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    int error = errno;
    const bool failedBefore = std::ferror(stdout) != 0;  // its reason is gone by now
    const bool closeFailed = std::fclose(stdout) != 0;
    if (!flushFailed && closeFailed) error = errno;
    if (!flushFailed && !failedBefore && !closeFailed) return status;
    std::fprintf(stderr, "quorvane-render: cannot write to standard output%s%s\n",
                 error ? ": " : "", error ? std::strerror(error) : "");
    return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    return checkStandardOutput(render::reportingFailures(
        [&] { return render::runMode(render::parseOptions(argc, argv)); }));
}
