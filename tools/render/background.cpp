// The worker thread of Background and the hand-over of its work.
#include "render/background.h"

#include <utility>

namespace render {

// Runs one job at a time on a single long-lived thread. The job, the busy and stopping flags and
// the failure are shared under one mutex, and one condition variable signals changes both ways. An
// exception is kept until wait, or the next start, rethrows it; settle drops it.
Background::Background() : thread([this] { run(); }) {}

Background::~Background() {
    settle();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void Background::start(std::function<void()> next) {
    wait();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        work = std::move(next);
        busy = true;
    }
    changed.notify_all();
}

void Background::wait() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !busy; });
    // The exchange clears the failure, so it is thrown once and later work can start.
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
}

void Background::settle() noexcept {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !busy; });
    failure = nullptr;
}

void Background::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return busy || stopping; });
        // busy is tested before stopping, so work already handed over still runs.
        if (!busy) return;
        std::function<void()> current = std::move(work);
        lock.unlock();
        std::exception_ptr thrown;
        try {
            current();
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        failure = thrown;
        busy = false;
        changed.notify_all();
    }
}

}  // namespace render
