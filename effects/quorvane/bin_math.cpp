#include "effects/quorvane/bin_math.h"

#include <algorithm>
#include <numbers>

#include "effects/quorvane/vector_math.h"

namespace quorvane {
namespace {

using simd::Complex4;
using simd::Float4;
using simd::splat;

constexpr float kRadiansPerTurn = 2.0f * std::numbers::pi_v<float>;
constexpr float kTurnsPerRadian = 1.0f / kRadiansPerTurn;

// Runs body(pairs, perBin, index) over bins 0 .. bins-1, four at a time:
// `pairs` points at the bins' (first, second) pairs, `perBin` at their entries
// of a per-bin array (null where there is none) and `index` holds their
// numbers. The last one to three bins run through a zero-padded copy, so they
// take the same arithmetic as the others.
template <class Body>
void forEachFourBins(float* frame, float* perBin, int bins, Body body) {
    int k = 0;
    Float4 index = simd::rampFrom(0);
    for (; k + 4 <= bins; k += 4, index += 4.0f) body(frame + 2 * k, perBin != nullptr ? perBin + k : nullptr, index);
    const int rest = bins - k;
    if (rest <= 0) return;
    float pairs[8] = {}, state[4] = {};
    std::copy_n(frame + 2 * k, 2 * rest, pairs);
    if (perBin != nullptr) std::copy_n(perBin + k, rest, state);
    body(pairs, state, index);
    std::copy_n(pairs, 2 * rest, frame + 2 * k);
    if (perBin != nullptr) std::copy_n(state, rest, perBin + k);
}

// A phase step brought into -1/2 .. 1/2 turn: one turn off above 1/2, then one
// turn on below -1/2 (a step between two phases lies within a turn).
[[gnu::always_inline]] inline Float4 wrappedStep(Float4 step) {
    const Float4 belowHalf = step - simd::oneWhere(step > 0.5f);
    return belowHalf + simd::oneWhere(belowHalf < -0.5f);
}

// The bin (amplitude, phase in turns, -1/2 .. 1/2) as (real, imaginary).
[[gnu::always_inline]] inline Complex4 fromPolar(Float4 amplitude, Float4 turns) {
    Float4 sine, cosine;
    simd::sineAndCosineOfFraction(turns, sine, cosine);
    return {amplitude * cosine, amplitude * sine};
}

}  // namespace

void toAmplitudeFrequency(float* frame, float* previousTurns, int bins, float hopRate, float binSpacing) {
    forEachFourBins(frame, previousTurns, bins, [=](float* pairs, float* previous, Float4 index) {
        const Complex4 bin = simd::loadPairs(pairs);
        const Float4 amplitude = simd::magnitude(bin.re, bin.im);
        const Float4 phase = simd::angleInTurns(bin.im, bin.re);
        const Float4 before = simd::load(previous);
        const simd::Int4 sounding = amplitude >= kSilentAmplitude;
        simd::store(previous, simd::select(sounding, phase, before));
        const Float4 step = simd::floatsOf(sounding & simd::bitsOf(phase - before));  // 0 where silent
        simd::storePairs(pairs, {amplitude, wrappedStep(step) * hopRate + index * binSpacing});
    });
}

void toAmplitudePhase(float* frame, int bins) {
    forEachFourBins(frame, nullptr, bins, [](float* pairs, float*, Float4) {
        const Complex4 bin = simd::loadPairs(pairs);
        const Float4 amplitude = simd::magnitude(bin.re, bin.im);
        const Float4 phase = simd::angleInTurns(bin.im, bin.re) * kRadiansPerTurn;
        simd::storePairs(pairs, {amplitude, simd::select(amplitude >= kSilentAmplitude, phase, splat(0.0f))});
    });
}

void fromAmplitudeFrequency(float* frame, float* runningTurns, int bins, float binSpacing, float hopRate) {
    const float turnsPerHz = 1.0f / hopRate;
    forEachFourBins(frame, runningTurns, bins, [=](float* pairs, float* running, Float4 index) {
        const Complex4 bin = simd::loadPairs(pairs);  // (amplitude, frequency)
        const Float4 advanced = simd::load(running) + (bin.im - index * binSpacing) * turnsPerHz;
        const Float4 fraction = simd::fractionOfTurn(advanced);
        const Float4 phase = simd::select(fraction == fraction, fraction, splat(0.0f));  // NaN starts again
        simd::store(running, phase);
        simd::storePairs(pairs, fromPolar(bin.re, phase));
    });
}

void fromAmplitudePhase(float* frame, int bins) {
    forEachFourBins(frame, nullptr, bins, [](float* pairs, float*, Float4) {
        const Complex4 bin = simd::loadPairs(pairs);  // (amplitude, phase in radians)
        simd::storePairs(pairs, fromPolar(bin.re, simd::fractionOfTurn(bin.im * kTurnsPerRadian)));
    });
}

void addProducts(float* sum, const float* a, const float* b, int count) {
    for (int i = 0; i < count; ++i) sum[i] += a[i] * b[i];
}

}  // namespace quorvane
