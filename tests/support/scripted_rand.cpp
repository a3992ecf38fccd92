// The program's rand() and srand(), in place of the C library's, on POSIX systems.
#include "scripted_rand.h"

#if !defined(_WIN32)
#include <deque>

namespace testhost {
namespace {

std::deque<int>& queued() {
    static std::deque<int> values;
    return values;
}
std::uint32_t state = 12345;
std::uint64_t draws = 0;

}  // namespace

void queueRandValues(std::vector<int> values) { queued().assign(values.begin(), values.end()); }

std::uint64_t randCalls() { return draws; }

}  // namespace testhost

extern "C" int rand() {
    using namespace testhost;
    ++draws;
    if (!queued().empty()) {
        const int value = queued().front();
        queued().pop_front();
        return value;
    }
    state = state * 1103515245u + 12345u;
    return static_cast<int>(state >> 1);
}

extern "C" void srand(unsigned seed) {
    testhost::queued().clear();
    testhost::state = seed;
}
#endif
