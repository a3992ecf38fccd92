// Four lanes of doubles for the kernels: one AVX register where the kernel source
// is built for AVX, two pairs otherwise. Either way every lane does the scalar
// operations in the scalar order. What this defines differs between those builds,
// so it has internal linkage and only the kernel sources include it.
#pragma once

#include <cstring>

#if defined(__AVX__)
#include <immintrin.h>
#endif

#include "stereo.h"

namespace quorvane {
namespace {

inline Stereo pairAt(const double* p) {
    Stereo v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storePair(double* p, Stereo v) { std::memcpy(p, &v, sizeof v); }

inline Stereo pairOf(double value) { return Stereo{value, value}; }

#if defined(__AVX__)

using Quad = double __attribute__((vector_size(32)));

// With the instructions that move a half to or from memory directly.
inline Quad quad(Stereo low, Stereo high) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1);
}
inline Stereo lowHalf(Quad q) { return _mm256_castpd256_pd128(q); }
inline Stereo highHalf(Quad q) { return _mm256_extractf128_pd(q, 1); }
inline Quad quadOf(double value) { return Quad{value, value, value, value}; }
inline Quad quadAt(const double* p) {
    Quad v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

#else

struct Quad {
    Stereo low;
    Stereo high;
};

inline Quad operator+(Quad a, Quad b) { return {a.low + b.low, a.high + b.high}; }
inline Quad operator-(Quad a, Quad b) { return {a.low - b.low, a.high - b.high}; }
inline Quad operator*(Quad a, Quad b) { return {a.low * b.low, a.high * b.high}; }
inline Quad operator*(double a, Quad b) { return {a * b.low, a * b.high}; }
inline Quad& operator+=(Quad& a, Quad b) { return a = a + b; }

inline Quad quad(Stereo low, Stereo high) { return {low, high}; }
inline Stereo lowHalf(Quad q) { return q.low; }
inline Stereo highHalf(Quad q) { return q.high; }
inline Quad quadOf(double value) { return {pairOf(value), pairOf(value)}; }
inline Quad quadAt(const double* p) { return {pairAt(p), pairAt(p + 2)}; }

#endif

}  // namespace
}  // namespace quorvane
