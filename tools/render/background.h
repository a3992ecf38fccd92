// One piece of work at a time on a thread of its own: the sound file is read
// ahead and written behind while the plug-in processes, on a machine with a
// core to spare.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace render {

class Background {
public:
    Background();
    ~Background();  // waits for the work under way, then ends the thread
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // Hands `work` to the thread once the work before it has finished; throws
    // what that work threw.
    void start(std::function<void()> work);
    // Waits for the work under way; throws what it threw.
    void wait();
    // Waits, and lets go of any failure: for a file about to be abandoned.
    void settle() noexcept;

private:
    void run();

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> work;
    bool busy = false;
    bool stopping = false;
    std::exception_ptr failure;
    std::thread thread;  // last: started once the rest is in place
};

}  // namespace render
