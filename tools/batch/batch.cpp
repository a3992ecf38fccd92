// The batch: outputs named and checked up front, then a child process per
// input, at most `jobs` at once, each reporting through its exit status and
// what it wrote on standard error.
#include "batch/batch.h"

#include <sched.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/failure.h"
#include "base/terminal.h"
#include "render/signals.h"

namespace render {
namespace {

using Clock = std::chrono::steady_clock;

// The processors this process may run on: fewer than the machine's under taskset or a container.
int processorsAvailable() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The one --type names, else the input's own where it names a type we write, else WAV.
std::string outputExtension(std::optional<FileType> type, const std::filesystem::path& input) {
    if (type) return extensionFor(*type);
    if (fileTypeOf(input)) return input.extension().string();
    return extensionFor(FileType::wav);
}

// A child's standard error, kept in an unnamed file so that no amount of it can block the child.
struct ChildReport {
    std::FILE* err = nullptr;
    std::size_t input = 0;
};

std::string readBack(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The child's last line, without the program's name: why it failed.
std::string reasonIn(const std::string& err) {
    const std::size_t lineStart = err.rfind('\n');
    std::string line = lineStart == std::string::npos ? err : err.substr(lineStart + 1);
    const std::string prefix = "quorvane-render: ";
    if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
    return line.empty() ? "failed without a reason" : line;
}

std::string clockText(double seconds) {
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// The batch's one line: files done, failed, and the time left.
class BatchProgress {
public:
    BatchProgress(bool enabled, std::size_t total) : enabled(enabled), total(total) {}

    void draw(std::size_t done, std::size_t failed) {
        if (!enabled) return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        std::string left = "";
        if (done > 0 && done < total) {
            left = ", about " + clockText(elapsed / done * (total - done)) + " left";
        }
        char line[160];
        std::snprintf(line, sizeof line, "%zu of %zu files done%s%s", done, total,
                      failed ? (", " + std::to_string(failed) + " failed").c_str() : "",
                      left.c_str());
        status.draw(line);
    }
    // Clears the line, so that a message can take its place.
    void clear() { status.clear(); }

private:
    bool enabled;
    std::size_t total;
    Clock::time_point started = Clock::now();
    StatusLine status;
};

void checkBatch(const BatchRequest& request, const std::vector<std::filesystem::path>& outputs) {
    std::map<std::filesystem::path, std::size_t> claimed;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto [at, fresh] = claimed.emplace(outputs[i], i);
        if (!fresh) {
            throw UsageError(request.inputs[at->second].string() + " and " +
                             request.inputs[i].string() + " would both be written to " +
                             outputs[i].string());
        }
    }
    std::string existing;
    std::size_t existingCount = 0;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        std::error_code error;
        for (const auto& input : request.inputs) {
            if (std::filesystem::equivalent(input, outputs[i], error)) {
                throw Failure("rendering " + request.inputs[i].string() + " to " +
                              outputs[i].string() + " would replace the input " + input.string());
            }
        }
        if (!request.overwrite && std::filesystem::exists(outputs[i], error)) {
            if (existingCount++ < 3) existing += (existing.empty() ? "" : ", ") + outputs[i].string();
        }
    }
    if (existingCount > 0) {
        throw Failure(std::to_string(existingCount) +
                      (existingCount > 1 ? " outputs already exist (" : " output already exists (") +
                      existing + (existingCount > 3 ? ", ..." : "") +
                      "); give --overwrite to replace them");
    }
}

}  // namespace

std::filesystem::path batchOutputFor(const BatchRequest& request,
                                     const std::filesystem::path& input) {
    return request.outputDir / (input.stem().string() + outputExtension(request.type, input));
}

namespace {

// The outputs, named and checked, and their folder made. Throws UsageError or Failure.
std::vector<std::filesystem::path> prepareOutputs(const BatchRequest& request) {
    std::error_code error;
    if (std::filesystem::exists(request.outputDir, error) &&
        !std::filesystem::is_directory(request.outputDir, error)) {
        throw Failure("--output-dir " + request.outputDir.string() + " is not a folder");
    }
    std::vector<std::filesystem::path> outputs;
    for (const auto& input : request.inputs) outputs.push_back(batchOutputFor(request, input));
    checkBatch(request, outputs);
    std::filesystem::create_directories(request.outputDir, error);
    if (error) {
        throw Failure("cannot create " + request.outputDir.string() + ": " + error.message());
    }
    return outputs;
}

// While the batch waits for its children, a stop request and a child's end
// are held back and let through only inside the wait itself: a request that
// comes just before the wait then ends it at once instead of waiting out a
// render. Children start with the signals as they were.
class WaitingSignals {
public:
    WaitingSignals() {
        sigemptyset(&held);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &before());
        // A child's end must wake the wait, which the default disposition does not.
        struct sigaction wake {};
        wake.sa_handler = [](int) {};
        sigemptyset(&wake.sa_mask);
        sigaction(SIGCHLD, &wake, &childDefault());
    }
    ~WaitingSignals() {
        sigaction(SIGCHLD, &childDefault(), nullptr);
        sigprocmask(SIG_SETMASK, &before(), nullptr);
    }
    WaitingSignals(const WaitingSignals&) = delete;
    WaitingSignals& operator=(const WaitingSignals&) = delete;

    // Until a request or a child's end comes, either of them perhaps already held.
    static void awaitOne() { sigsuspend(&before()); }
    static void releaseInChild() {
        sigaction(SIGCHLD, &childDefault(), nullptr);
        sigprocmask(SIG_SETMASK, &before(), nullptr);
    }

private:
    static sigset_t& before() {
        static sigset_t mask;
        return mask;
    }
    static struct sigaction& childDefault() {
        static struct sigaction disposition;
        return disposition;
    }
    sigset_t held;
};

// The renders under way and done: at most `jobs` children at once.
class Batch {
public:
    Batch(const BatchRequest& request, std::vector<std::filesystem::path> outputs,
          const RenderOne& renderOne)
        : request(request),
          outputs(std::move(outputs)),
          renderOne(renderOne),
          jobs(static_cast<std::size_t>(request.jobs > 0 ? request.jobs : processorsAvailable())),
          progress(!request.quiet && isTerminal(stderr), request.inputs.size()) {}

    int run() {
        const WaitingSignals waiting;
        progress.draw(0, 0);
        std::fflush(stdout);
        std::fflush(stderr);
        while (done < request.inputs.size()) {
            startMore();
            if (running.empty()) break;  // interrupted, or unable to start the rest
            const bool collected = collectOne();
            if (interruptRequested()) stopChildren();
            if (collected) progress.draw(done, failures.size());
        }
        progress.clear();
        return summarise();
    }

private:
    // Children up to the job count, each rendering the next input; none once
    // interrupted, or once one could not be started.
    void startMore() {
        while (!interruptRequested() && cannotStart.empty() && running.size() < jobs &&
               next < request.inputs.size()) {
            ChildReport report{std::tmpfile(), next};
            const pid_t child = report.err ? fork() : -1;
            if (child < 0) {
                // The renders under way finish; the summary tells the rest.
                cannotStart = std::string(report.err ? "cannot start a render: "
                                                     : "cannot keep a render's messages: ") +
                              strerror(errno);
                if (report.err) std::fclose(report.err);
                return;
            }
            if (child == 0) {
                WaitingSignals::releaseInChild();
                dup2(fileno(report.err), STDERR_FILENO);
                dieWithParent();
                std::exit(renderOne(request.inputs[next], outputs[next]));
            }
            running.emplace(child, report);
            ++next;
        }
    }

    // A child ends as a stopped render does when the batch's process goes,
    // even by SIGKILL, rather than render on unseen.
    void dieWithParent() const {
#if defined(__linux__)
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) std::exit(1);  // it went before the request was made
#endif
    }

    // Each child is asked once: a second request would end at once one that
    // is putting its finished output in place.
    void stopChildren() {
        for (const auto& [pid, unused] : running) {
            if (stopped.insert(pid).second) kill(pid, SIGTERM);
        }
    }

    // Waits for a child to end and tells how it went; false when none of ours did.
    bool collectOne() {
        int status = 0;
        pid_t child;
        for (;;) {
            // Checked with the requests held back, so none can slip in between
            // the check and the wait and leave the wait to a render's end.
            if (interruptRequested()) stopChildren();
            child = waitpid(-1, &status, WNOHANG);
            if (child != 0) break;
            WaitingSignals::awaitOne();
        }
        if (child < 0) {
            if (errno == EINTR) return false;
            throw Failure("lost track of the renders: " + std::string(strerror(errno)));
        }
        const auto found = running.find(child);
        if (found == running.end()) return false;
        const ChildReport report = found->second;
        running.erase(found);
        ++done;
        const std::string err = readBack(report.err);
        const std::string& input = request.inputs[report.input].string();
        progress.clear();
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            const std::string reason = WIFSIGNALED(status)
                                           ? "stopped by signal " + std::to_string(WTERMSIG(status))
                                           : reasonIn(err);
            failures.push_back(input + ": " + reason);
            std::fprintf(stderr, "quorvane-render: %s failed: %s\n", input.c_str(), reason.c_str());
        } else if (!err.empty()) {
            std::fprintf(stderr, "quorvane-render: %s: %s\n", input.c_str(), reasonIn(err).c_str());
        }
        return true;
    }

    // The closing lines; the batch's exit status.
    int summarise() const {
        const std::size_t notStarted = request.inputs.size() - next;
        if (!request.quiet || !failures.empty() || notStarted > 0) {
            std::fprintf(stderr, "quorvane-render: rendered %zu of %zu files into %s",
                         done - failures.size(), request.inputs.size(),
                         request.outputDir.string().c_str());
            if (!failures.empty()) std::fprintf(stderr, "; %zu failed", failures.size());
            if (notStarted > 0) {
                std::fprintf(stderr, "; %s, %zu not started",
                             cannotStart.empty() ? "interrupted" : cannotStart.c_str(), notStarted);
            }
            std::fprintf(stderr, "\n");
            for (const std::string& failure : failures) {
                std::fprintf(stderr, "  failed: %s\n", failure.c_str());
            }
        }
        return failures.empty() && notStarted == 0 ? 0 : 1;
    }

    const BatchRequest& request;
    const std::vector<std::filesystem::path> outputs;
    const RenderOne& renderOne;
    const std::size_t jobs;
    BatchProgress progress;
    std::map<pid_t, ChildReport> running;
    std::vector<std::string> failures;
    std::size_t next = 0, done = 0;
    std::set<pid_t> stopped;  // asked to stop already
    std::string cannotStart;  // why a render could not be started, if one could not
    const pid_t parent = getpid();
};

}  // namespace

int runBatch(const BatchRequest& request, const RenderOne& renderOne) {
    std::vector<std::filesystem::path> outputs = prepareOutputs(request);
    watchSignals(false);
    return Batch(request, std::move(outputs), renderOne).run();
}

}  // namespace render
