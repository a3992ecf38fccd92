// The C library's rand() as every library a test program loads sees it. On
// POSIX systems the program's own rand() and srand() replace the C library's
// (the program exports them): first the values a test queued, in order, then
// a fixed sequence of its own, which srand restarts. So a test makes an
// instance with the dither seeds it chooses, or two that draw alike. On
// Windows the plug-ins share the C runtime's rand() with the program, so only
// srand is there, and two instances draw alike after the same seed.
#pragma once

#include <cstdint>
#include <vector>

namespace testhost {

#if !defined(_WIN32)
constexpr bool canQueueRandValues = true;
void queueRandValues(std::vector<int> values);
// How many draws the program and its libraries have made.
std::uint64_t randCalls();
#else
constexpr bool canQueueRandValues = false;
#endif

}  // namespace testhost
