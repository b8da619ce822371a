/*
 * Implements the effect_driver helpers: a host callback that answers only the version query, and
 * generators of deterministic test signals. Each generator returns a new float vector of the
 * requested length.
 */
#include "tests/support/effect_driver.h"

#include <cmath>
#include <numbers>

namespace testing_support {

vst2::IntPtr VST2_CALLBACK minimalHost(AEffect*, std::int32_t opcode, std::int32_t, vst2::IntPtr,
                                       void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

std::vector<float> impulse(std::size_t length, std::size_t position, float height) {
    std::vector<float> signal(length, 0.0f);
    // A position at or past the end leaves the whole signal silent instead of writing out of
    // range.
    if (position < length) signal[position] = height;
    return signal;
}

std::vector<float> noise(std::size_t length, std::uint32_t seed) {
    std::vector<float> signal(length);
    std::uint32_t state = seed;
    for (float& sample : signal) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state, 0..16777215, divided by 8388608 give 0 to just under 2.
        // Subtracting 1 maps that to -1 up to just under 1. Equal seeds give equal sequences.
        sample = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    return signal;
}

std::vector<float> sine(std::size_t length, double cyclesPerSample, float amplitude) {
    std::vector<float> signal(length);
    for (std::size_t i = 0; i < length; ++i) {
        // The phase is computed afresh from i in double for each sample, so no error accumulates.
        // For example, cyclesPerSample 0.25 gives 0, a, 0, -a, up to rounding.
        signal[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * cyclesPerSample * static_cast<double>(i)));
    }
    return signal;
}

}  // namespace testing_support
