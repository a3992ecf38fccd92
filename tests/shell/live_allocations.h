// Counts the allocations this test program holds, and can make the next ones
// fail, so that what an instance takes and gives back can be seen from outside.
#pragma once

#include <cstdint>

namespace livealloc {

// Allocations made through the global operator new and not yet returned.
std::int64_t liveAllocations();

// While alive, the first `allowed` allocations succeed and every later one fails.
class FailAfter {
public:
    explicit FailAfter(int allowed);
    ~FailAfter();
    FailAfter(const FailAfter&) = delete;
    FailAfter& operator=(const FailAfter&) = delete;
};

}  // namespace livealloc
