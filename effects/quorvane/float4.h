// Four floats in one SSE2 register, and four complex values as two of them
// (real parts, imaginary parts): what Quorvane's transform and per-bin work
// compute with. SSE2 is the baseline of every target (the 32-bit Windows
// build included), and only SSE2 operations are used, each one exactly
// rounded, so every build and every processor computes the same floats.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace quorvane::simd {

using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));  // lanes of all ones (true) or zeros (false)

[[gnu::always_inline]] inline Float4 splat(float value) { return Float4{value, value, value, value}; }

[[gnu::always_inline]] inline Float4 load(const float* at) {
    Float4 value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

[[gnu::always_inline]] inline void store(float* at, Float4 value) { std::memcpy(at, &value, sizeof value); }

[[gnu::always_inline]] inline Float4 select(Int4 condition, Float4 whenTrue, Float4 whenFalse) {
    return condition ? whenTrue : whenFalse;
}

[[gnu::always_inline]] inline Int4 bitsOf(Float4 x) { return std::bit_cast<Int4>(x); }
[[gnu::always_inline]] inline Float4 floatsOf(Int4 bits) { return std::bit_cast<Float4>(bits); }

constexpr std::int32_t kSignBit = INT32_MIN;

[[gnu::always_inline]] inline Float4 absolute(Float4 x) { return floatsOf(bitsOf(x) & ~kSignBit); }

// `magnitude` with the sign bit of `sign` (negative zero counts as negative).
[[gnu::always_inline]] inline Float4 withSignOf(Float4 magnitude, Float4 sign) {
    return floatsOf((bitsOf(magnitude) & ~kSignBit) | (bitsOf(sign) & kSignBit));
}

[[gnu::always_inline]] inline Int4 signBitSet(Float4 x) { return (bitsOf(x) >> 31) != 0; }

// 1 in the lanes where `condition` holds, else 0.
[[gnu::always_inline]] inline Float4 oneWhere(Int4 condition) { return floatsOf(condition & bitsOf(splat(1.0f))); }

// minps and maxps answer their second operand when either is NaN.
[[gnu::always_inline]] inline Float4 minimum(Float4 a, Float4 b) { return _mm_min_ps(a, b); }
[[gnu::always_inline]] inline Float4 maximum(Float4 a, Float4 b) { return _mm_max_ps(a, b); }

[[gnu::always_inline]] inline Float4 squareRoot(Float4 x) { return _mm_sqrt_ps(x); }

// Nearest integer, ties to even (the processor's rounding mode), for |x| < 2^31.
[[gnu::always_inline]] inline Int4 nearestInteger(Float4 x) { return std::bit_cast<Int4>(_mm_cvtps_epi32(x)); }
[[gnu::always_inline]] inline Float4 toFloat(Int4 x) { return _mm_cvtepi32_ps(std::bit_cast<__m128i>(x)); }

// Four lanes holding k, k + 1, k + 2, k + 3.
[[gnu::always_inline]] inline Float4 rampFrom(int k) {
    const auto first = static_cast<float>(k);
    return Float4{first, first + 1.0f, first + 2.0f, first + 3.0f};
}

// ---------------------------------------------------------------------------
// Four complex values

struct Complex4 {
    Float4 re;
    Float4 im;
};

[[gnu::always_inline]] inline Complex4 operator+(Complex4 a, Complex4 b) { return {a.re + b.re, a.im + b.im}; }
[[gnu::always_inline]] inline Complex4 operator-(Complex4 a, Complex4 b) { return {a.re - b.re, a.im - b.im}; }
[[gnu::always_inline]] inline Complex4 operator*(Complex4 a, Float4 factor) { return {a.re * factor, a.im * factor}; }
[[gnu::always_inline]] inline Complex4 operator*(Complex4 a, Complex4 w) {
    return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re};
}
// a * conj(w)
[[gnu::always_inline]] inline Complex4 timesConjugate(Complex4 a, Complex4 w) {
    return {a.re * w.re + a.im * w.im, a.im * w.re - a.re * w.im};
}
// Multiplying by i (or reading re and im the other way round, see swapped) is exact.
[[gnu::always_inline]] inline Complex4 timesI(Complex4 a) { return {-a.im, a.re}; }
[[gnu::always_inline]] inline Complex4 swapped(Complex4 a) { return {a.im, a.re}; }
[[gnu::always_inline]] inline Complex4 conjugate(Complex4 a) { return {a.re, -a.im}; }

// Lanes in the opposite order.
[[gnu::always_inline]] inline Float4 reversed(Float4 x) { return __builtin_shufflevector(x, x, 3, 2, 1, 0); }
[[gnu::always_inline]] inline Complex4 reversed(Complex4 a) { return {reversed(a.re), reversed(a.im)}; }

// Four values stored as (re, im) pairs: two loads or stores and two shuffles.
[[gnu::always_inline]] inline Complex4 loadPairs(const float* at) {
    const Float4 low = load(at), high = load(at + 4);
    return {__builtin_shufflevector(low, high, 0, 2, 4, 6), __builtin_shufflevector(low, high, 1, 3, 5, 7)};
}

[[gnu::always_inline]] inline void storePairs(float* at, Complex4 value) {
    store(at, __builtin_shufflevector(value.re, value.im, 0, 4, 1, 5));
    store(at + 4, __builtin_shufflevector(value.re, value.im, 2, 6, 3, 7));
}

// Rows a..d become columns: lane j of the result r holds lane r of input j.
[[gnu::always_inline]] inline void transpose(Float4& a, Float4& b, Float4& c, Float4& d) {
    const Float4 ab01 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Float4 ab23 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Float4 cd01 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Float4 cd23 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7);
}

}  // namespace quorvane::simd
