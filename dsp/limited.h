// Limiting a control value to its working range, NaN included: a NaN host value
// must not reach a coefficient or a filter state, where it would stay forever.
#pragma once

#include <cmath>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace dsp {

// `value` limited to low .. high; NaN gives `low`.
inline constexpr double limited(double value, double low, double high) {
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

// A parameter value limited to its nominal range 0 .. 1; NaN gives 0. On SSE
// it is one maximum and one minimum instruction: compilers turn the portable
// comparisons into branches, which cost more in loops that use many limits.
inline float limitedToUnit(float value) {
#if defined(__SSE__) || defined(_M_X64)
    // maxss answers its second operand when either is NaN.
    const __m128 notNegative = _mm_max_ss(_mm_set1_ps(value), _mm_setzero_ps());
    return _mm_cvtss_f32(_mm_min_ss(notNegative, _mm_set1_ps(1.0f)));
#else
    const float notNegative = value > 0.0f ? value : 0.0f;  // NaN fails the test
    return notNegative < 1.0f ? notNegative : 1.0f;
#endif
}

// The largest magnitude an effect keeps in its state: 2^16, +96 dB above a
// full-scale signal. Far beyond any level a musical setting reaches (the
// presets peak below 4 on a full-scale input), so all of that output stays
// exactly as it was, and so does a ring or loop carrying any whole sample
// position (below 44100) as its signal; yet so far below the float range
// that sums of stored values stay finite. A feedback loop or filter that
// grows past it starts again from silence instead of climbing to infinity.
inline constexpr float kStateBound = 65536.0f;

// The one rule for everything an effect stores between samples (rings,
// loops, filter states): a NaN or an infinity would circulate for good, and
// a value beyond kStateBound is a loop running away, so either is stored as
// silence. Values within the bound are stored exactly, -0 included. On SSE
// it is three branch-free instructions, as it sits in every effect's
// per-sample loop.
inline float storable(float value) {
#if defined(__SSE__) || defined(_M_X64)
    const __m128 x = _mm_set1_ps(value);
    const __m128 magnitude = _mm_andnot_ps(_mm_set_ss(-0.0f), x);
    const __m128 within = _mm_cmple_ss(magnitude, _mm_set_ss(kStateBound));  // false for NaN
    return _mm_cvtss_f32(_mm_and_ps(within, x));
#else
    return std::fabs(value) <= kStateBound ? value : 0.0f;
#endif
}

}  // namespace dsp
