// Counts the process's allocations and frees while armed, whoever makes them:
// this program, the C++ runtime, or a library it loaded.
#pragma once

#include <cstdint>

namespace safety {

struct AllocationCount {
    std::uint64_t allocations;
    std::uint64_t frees;
};

// Starts counting from zero.
void armAllocationCounter();
// Stops counting and returns what was seen since arming.
AllocationCount disarmAllocationCounter();

}  // namespace safety
