// The functions of the phase vocoder's per-bin work, four lanes at a time in
// single precision: the magnitude of a complex value, its angle, and sine and
// cosine. Angles are counted in turns (1 turn = 2 pi): whole turns then come
// off exactly, and the quadrants are exact constants. Only SSE2 arithmetic, no
// library calls, so every build computes the same bits. The error bounds are
// measured against the library over the whole float range (the tests).
#pragma once

#include <limits>

#include "effects/quorvane/float4.h"

namespace quorvane::simd {

// |x + i y| for any floats, like std::hypot. Where a part lies beyond 2^60
// or below 2^-60 (and is not 0), both are first brought near 1 by a power of
// two, so nothing overflows or underflows on the way; the results are the
// same either way. At most 1.2 ulp from the exact value. An infinite part
// gives infinity and a NaN part NaN (also beside an infinite one, where hypot
// answers infinity).
[[gnu::always_inline]] inline Float4 magnitude(Float4 x, Float4 y) {
    constexpr float kHuge = 0x1p60f, kTiny = 0x1p-60f;
    const Float4 larger = maximum(absolute(x), absolute(y));
    const Int4 huge = larger > kHuge, tiny = larger < kTiny;
    const Int4 outside = huge | (tiny & (larger != 0.0f));
    if (_mm_movemask_ps(std::bit_cast<__m128>(outside)) == 0) [[likely]] return squareRoot(x * x + y * y);
    const Float4 scale = select(huge, splat(0x1p-70f), select(tiny, splat(0x1p100f), splat(1.0f)));
    const Float4 unscale = select(huge, splat(0x1p70f), select(tiny, splat(0x1p-100f), splat(1.0f)));
    const Float4 sx = x * scale, sy = y * scale;
    return squareRoot(sx * sx + sy * sy) * unscale;
}

// atan2(y, x) / (2 pi), in -1/2 .. 1/2 turn, with the library's signs and
// edge cases: (+-0, +0) gives +-0, (+-0, -0) and (+-0, x < 0) give exactly
// +-1/2, infinities their multiples of 1/8, NaN gives NaN. At most 3.6e-8 turn
// (2.3e-7 radian, 1.2 ulp of an angle near a half turn) from the exact angle.
[[gnu::always_inline]] inline Float4 angleInTurns(Float4 y, Float4 x) {
    // atan(t) / (2 pi) = t P(t^2) on 0 <= t <= 1, a minimax fit (error 1.5e-8 of the value).
    constexpr float kP0 = 0.159154940667295649f, kP1 = -0.0530512339133096578f, kP2 = 0.0318192420156936801f,
                    kP3 = -0.0226058022576010120f, kP4 = 0.0169355724322200099f, kP5 = -0.0119434555542425363f,
                    kP6 = 0.00679456613284693458f, kP7 = -0.00255740160882765319f,
                    kP8 = 0.000453573990200727339f;
    const Float4 ax = absolute(x), ay = absolute(y);
    // minimum and maximum answer their second operand when either is NaN: so
    // a NaN in either part reaches the quotient.
    const Float4 smaller = minimum(ay, ax), larger = maximum(ax, ay);
    const Float4 quotient = smaller / (larger + oneWhere(larger == 0.0f));  // (0, 0) gives 0
    // Two infinite parts stand at 1/8 turn from an axis, as two equal ones do.
    const Float4 t = select(smaller == std::numeric_limits<float>::infinity(), splat(1.0f), quotient);
    // The polynomial in pairs of terms (Estrin's scheme): a shorter chain of
    // dependent operations than Horner's, so more bins are in flight at once.
    const Float4 z = t * t, z2 = z * z, z4 = z2 * z2;
    const Float4 low = (kP0 + kP1 * z) + z2 * (kP2 + kP3 * z);
    const Float4 high = (kP4 + kP5 * z) + z2 * (kP6 + kP7 * z);
    const Float4 octant = t * (low + z4 * (high + z4 * kP8));              // 0 .. 1/8
    const Float4 quadrant = select(ay > ax, 0.25f - octant, octant);        // 0 .. 1/4
    const Float4 half = select(signBitSet(x), 0.5f - quadrant, quadrant);  // 0 .. 1/2
    return withSignOf(half, y);
}

// t minus the nearest whole number (ties to even), exactly: -1/2 .. 1/2. NaN for
// an infinite or NaN t.
[[gnu::always_inline]] inline Float4 fractionOfTurn(Float4 t) {
    constexpr float kAllWhole = 0x1p23f;  // from here on every float is a whole number
    const Float4 fraction = t - toFloat(nearestInteger(t));
    return select(absolute(t) < kAllWhole, fraction, t * 0.0f);
}

// sin(2 pi t) and cos(2 pi t) for -1/2 <= t <= 1/2 (as fractionOfTurn
// leaves it). At most 9e-8 (1.5 ulp of a value near 1) from the exact values;
// exactly 0 and +-1 at whole quarter turns; NaN for NaN.
[[gnu::always_inline]] inline void sineAndCosineOfFraction(Float4 t, Float4& sine, Float4& cosine) {
    // Minimax fits on |r| <= 1/8 turn: sin(2 pi r) = r S(r^2) (error 3.2e-9 of
    // the value), cos(2 pi r) = C(r^2) (error 5.6e-11).
    constexpr float kS0 = 6.28318528683336868f, kS1 = -41.3416614549280549f, kS2 = 81.5923535556284551f,
                    kS3 = -75.3935628531363323f;
    constexpr float kC1 = -19.7392086330361236f, kC2 = 64.9393107445981434f, kC3 = -85.4422979722551895f,
                    kC4 = 59.2027960784044116f;
    // Adding and removing 1.5 * 2^23 rounds the quarter turns to a whole number
    // q, ties to even, and leaves q mod 4 in the low bits of the sum.
    constexpr float kRoundingShift = 0x1.8p23f;
    const Float4 shifted = t * 4.0f + kRoundingShift;
    const Float4 quarters = shifted - kRoundingShift;  // -2 .. 2
    const Int4 quadrant = bitsOf(shifted);
    const Float4 r = t - quarters * 0.25f;  // exact, |r| <= 1/8
    const Float4 z = r * r;
    const Float4 s = r * (kS0 + z * (kS1 + z * (kS2 + z * kS3)));
    const Float4 c = 1.0f + z * (kC1 + z * (kC2 + z * (kC3 + z * kC4)));
    // Quadrant q: sin = s, c, -s, -c and cos = c, -s, -c, s. Odd quadrants
    // exchange s and c (by exclusive or), and the sign bits come from bit 1 of
    // q and of q + 1.
    const Int4 exchange = (bitsOf(s) ^ bitsOf(c)) & ((quadrant << 31) >> 31);
    const Int4 negateSine = (quadrant & 2) << 30;
    const Int4 negateCosine = ((quadrant + 1) & 2) << 30;
    sine = floatsOf(bitsOf(s) ^ exchange ^ negateSine);
    cosine = floatsOf(bitsOf(c) ^ exchange ^ negateCosine);
}

// sin(2 pi t) and cos(2 pi t) for any float t, the turns reduced exactly; NaN
// for an infinite or NaN t.
[[gnu::always_inline]] inline void sineAndCosineOfTurns(Float4 t, Float4& sine, Float4& cosine) {
    sineAndCosineOfFraction(fractionOfTurn(t), sine, cosine);
}

}  // namespace quorvane::simd
