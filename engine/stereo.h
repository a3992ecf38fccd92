// Left and right as the two lanes of one SIMD value. Each lane does exactly the
// operations of the scalar code, in the same order, so the results are the same
// bit for bit; the pair only saves instructions.
#pragma once

namespace quorvane {

using Stereo = double __attribute__((vector_size(16)));

inline Stereo stereo(double left, double right) { return Stereo{left, right}; }
inline double left(Stereo v) { return v[0]; }
inline double right(Stereo v) { return v[1]; }

// Both lanes without their signs, as fabs gives each.
inline Stereo absolute(Stereo v) {
    using Bits = unsigned long long __attribute__((vector_size(16)));
    return reinterpret_cast<Stereo>(reinterpret_cast<Bits>(v) & 0x7FFFFFFFFFFFFFFFull);
}

}  // namespace quorvane
