// The C library's rand() as every library this test program loads sees it.
// On Linux the program's own rand() and srand() replace the C library's (the
// program exports them): srand starts a fixed sequence of its own, and a test
// may queue the next values, to make an instance with the dither seeds it
// chooses. On Windows the plug-ins share the C runtime's rand() with the
// program, so srand alone makes two instances draw alike.
#pragma once

#include <vector>

namespace vst3test {

#if !defined(_WIN32)
constexpr bool canQueueRandValues = true;
void queueRandValues(std::vector<int> values);
#else
constexpr bool canQueueRandValues = false;
#endif

}  // namespace vst3test
