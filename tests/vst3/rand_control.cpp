// The program's rand() and srand() on Linux, in place of the C library's.
#include "rand_control.h"

#if !defined(_WIN32)
#include <cstdint>
#include <deque>

namespace vst3test {
namespace {

std::deque<int>& queued() {
    static std::deque<int> values;
    return values;
}
std::uint32_t state = 1;

}  // namespace

void queueRandValues(std::vector<int> values) { queued().assign(values.begin(), values.end()); }

}  // namespace vst3test

extern "C" int rand() {
    auto& queued = vst3test::queued();
    if (!queued.empty()) {
        const int value = queued.front();
        queued.pop_front();
        return value;
    }
    vst3test::state = vst3test::state * 1103515245u + 12345u;
    return static_cast<int>(vst3test::state >> 1);
}

extern "C" void srand(unsigned seed) {
    vst3test::queued().clear();
    vst3test::state = seed;
}
#endif
