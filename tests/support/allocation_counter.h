// The test programs' one replacement of the allocation functions: counts the
// process's allocations and frees while armed, whoever makes them (the program,
// the C++ runtime, or a library it loaded); counts the blocks the global
// operator new holds; and can make the next of those fail.
#pragma once

#include <cstdint>

namespace testalloc {

struct AllocationCount {
    std::uint64_t allocations;
    std::uint64_t frees;
};

// Starts counting from zero.
void armAllocationCounter();
// Stops counting and returns what was seen since arming.
AllocationCount disarmAllocationCounter();

// Blocks from the global operator new not yet returned.
std::int64_t liveAllocations();

// While alive, the first `allowed` allocations through the global operator new
// succeed and every later one fails.
class FailAfter {
public:
    explicit FailAfter(int allowed);
    ~FailAfter();
    FailAfter(const FailAfter&) = delete;
    FailAfter& operator=(const FailAfter&) = delete;
};

}  // namespace testalloc
