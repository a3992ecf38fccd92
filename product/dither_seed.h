// Where a new instance's dither states come from, in every plug-in format.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace quorvane {

// Each instance continues the C library's sequence: the plug-in never seeds it.
inline std::uint32_t drawDitherSeed() {
    std::uint32_t state = 0;
    do {
        const int r = std::rand();
        state = 0u - static_cast<std::uint32_t>(r);
    } while (state < 16386u);
    return state;
}

}  // namespace quorvane
