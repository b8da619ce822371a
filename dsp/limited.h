// Limiting a control value to its working range, NaN included: a NaN host value
// must not reach a coefficient or a filter state, where it would stay forever.
#pragma once

#include <cmath>
#include <limits>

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
// that sums of held values stay finite. A feedback loop that grows past it
// is held there instead of climbing to infinity.
inline constexpr float kStateBound = 65536.0f;

// The one rule for everything an effect stores between samples (rings, loops,
// filter and resonator states): a NaN or an infinity would circulate for
// good, so it is stored as silence; a finite value beyond kStateBound is held
// at the bound. Values within the bound are stored exactly, -0 included. On
// SSE it is branch-free, as it sits in every effect's per-sample loop.
inline float storable(float value) {
#if defined(__SSE__) || defined(_M_X64)
    const __m128 x = _mm_set_ss(value);
    // maxss answers its second operand for NaN; the mask below clears it.
    const __m128 held = _mm_min_ss(_mm_max_ss(x, _mm_set_ss(-kStateBound)), _mm_set_ss(kStateBound));
    const __m128 magnitude = _mm_andnot_ps(_mm_set_ss(-0.0f), x);
    const __m128 finite = _mm_cmple_ss(magnitude, _mm_set_ss(std::numeric_limits<float>::max()));
    return _mm_cvtss_f32(_mm_and_ps(finite, held));
#else
    if (!std::isfinite(value)) return 0.0f;
    if (value < -kStateBound) return -kStateBound;
    return value > kStateBound ? kStateBound : value;
#endif
}

}  // namespace dsp
