/*
 * Checks three per-bin conversions of an interleaved spectrum (element 2k real, 2k+1 imaginary)
 * against double-precision formulas built on std::hypot and std::atan2. toAmplitudeFrequency turns
 * each bin into amplitude and frequency in Hz, carrying each bin's last phase in turns in a
 * caller-owned array. fromAmplitudeFrequency goes back, adding to a running phase per bin.
 * toAmplitudePhase keeps no state. Because both phase arrays persist between calls, the tests feed
 * frames in order and reuse the same arrays, so later frames exercise the phase difference against
 * the frame before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "effects/quorvane/bin_math.h"

namespace {

using namespace quorvane;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kBinSpacing = 44100.0f / 1024.0f;
constexpr float kHopRate = 44100.0f / 256.0f;
constexpr int kBins = 513;  // not a multiple of four: the last bin goes through the padded path

// Two floats that differ by no more than `turns` of phase error read as a
// frequency, plus the float rounding of the values.
void expectNear(float actual, double expected, double allowed, const char* what, int bin) {
    // Two float epsilons relative to the expected value let a check with allowed 0 still pass the
    // single rounding of a double result to float.
    const double rounding = 2.0 * std::numeric_limits<float>::epsilon() * std::fabs(expected);
    ASSERT_NEAR(actual, expected, allowed + rounding) << what << " of bin " << bin;
}

// Uses a fixed seed so runs repeat. Bins 3, 10, 17, … get a real part of 1e-12 and an imaginary
// part of 0, and the tests expect those bins to be treated as silent. The other components are
// uniform in [-3, 3).
std::vector<float> randomBins(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    std::vector<float> frame(2 * kBins);
    for (int k = 0; k < kBins; ++k) {
        const bool silent = k % 7 == 3;
        frame[2 * k] = silent ? 1e-12f : value(random);
        frame[2 * k + 1] = silent ? 0.0f : value(random);
    }
    return frame;
}

// The analysis step written out in double precision with the library's functions.
void referenceAmplitudeFrequency(std::vector<float>& frame, std::vector<double>& previousTurns) {
    for (int k = 0; k < kBins; ++k) {
        const double x = frame[2 * k], y = frame[2 * k + 1];
        const double amplitude = std::hypot(x, y);
        double step = 0.0;
        // Silence is judged on the float-rounded amplitude, as the float code sees it. A silent
        // bin keeps its previous turns and a step of 0, so its frequency comes out as exactly k
        // times the spacing.
        if (static_cast<float>(amplitude) >= kSilentAmplitude) {
            const double turns = std::atan2(y, x) / kTwoPi;
            step = turns - previousTurns[k];
            previousTurns[k] = turns;
        }
        // Wraps the phase step into [-0.5, 0.5] turn. For example, a previous phase of 0.45 and a
        // new one of -0.45 give -0.9, which becomes 0.1 turn, or about 17.2 Hz above the bin
        // centre.
        if (step > 0.5) step -= 1.0;
        if (step < -0.5) step += 1.0;
        frame[2 * k] = static_cast<float>(amplitude);
        frame[2 * k + 1] = static_cast<float>(step * kHopRate + k * static_cast<double>(kBinSpacing));
    }
}

// Phase errors of the vector functions (3.6e-8 turn each) read as Hz, with room.
constexpr double kFrequencyError = 1e-7 * kHopRate;

// Seeds 1 to 5 give five different frames that share the previous-phase arrays. The first frame
// measures steps from a zero phase, and the later ones measure steps from the frame before. The
// frequency allowance is 1e-7 × 172.27 ≈ 1.7e-5 Hz.
TEST(BinMath, AmplitudeAndFrequencyAgreeWithTheLibrary) {
    std::vector<float> previous(kBins, 0.0f);
    std::vector<double> referencePrevious(kBins, 0.0);
    for (std::uint32_t frameNumber = 1; frameNumber <= 5; ++frameNumber) {
        auto frame = randomBins(frameNumber);
        auto reference = frame;
        toAmplitudeFrequency(frame.data(), previous.data(), kBins, kHopRate, kBinSpacing);
        referenceAmplitudeFrequency(reference, referencePrevious);
        for (int k = 0; k < kBins; ++k) {
            expectNear(frame[2 * k], reference[2 * k], 0.0, "amplitude", k);
            expectNear(frame[2 * k + 1], reference[2 * k + 1], kFrequencyError, "frequency", k);
            expectNear(previous[k], referencePrevious[k], 4e-8, "phase", k);
            // Silent bins are silent in every frame, so their phase must still be the starting 0
            // after all five frames.
            if (k % 7 == 3) {  // silent: its centre frequency, its phase kept
                ASSERT_EQ(frame[2 * k + 1], static_cast<float>(k) * kBinSpacing) << k;
                ASSERT_EQ(previous[k], 0.0f) << k;
            }
        }
    }
}

TEST(BinMath, AmplitudeAndPhase) {
    auto frame = randomBins(9);
    const auto input = frame;
    toAmplitudePhase(frame.data(), kBins);
    for (int k = 0; k < kBins; ++k) {
        const double x = input[2 * k], y = input[2 * k + 1];
        const double amplitude = std::hypot(x, y);
        expectNear(frame[2 * k], amplitude, 0.0, "amplitude", k);
        // The phase is in radians here, and a silent bin is expected to read 0. The 4e-8 turn
        // allowance is multiplied by 2π to compare radians.
        const double phase = static_cast<float>(amplitude) >= kSilentAmplitude ? std::atan2(y, x) : 0.0;
        expectNear(frame[2 * k + 1], phase, 4e-8 * kTwoPi, "phase", k);
    }
}

// Frequencies lie within ±80 Hz of each bin's centre, and amplitudes rise from 0.5 by 0.001 per
// bin. The reference adds, per frame, the offset from centre divided by the hop rate. For example,
// +80 Hz is about 0.464 turn.
TEST(BinMath, ResynthesisAgreesWithTheLibrary) {
    std::mt19937 random(4);
    std::uniform_real_distribution<float> offset(-80.0f, 80.0f);
    std::vector<float> running(kBins, 0.0f);
    std::vector<double> referenceTurns(kBins, 0.0);
    for (int frameNumber = 0; frameNumber < 5; ++frameNumber) {
        std::vector<float> frame(2 * kBins);
        for (int k = 0; k < kBins; ++k) {
            frame[2 * k] = 0.5f + 0.001f * static_cast<float>(k);
            frame[2 * k + 1] = static_cast<float>(k) * kBinSpacing + offset(random);
        }
        const auto reference = frame;
        fromAmplitudeFrequency(frame.data(), running.data(), kBins, kBinSpacing, kHopRate);
        for (int k = 0; k < kBins; ++k) {
            referenceTurns[k] += (reference[2 * k + 1] - k * static_cast<double>(kBinSpacing)) / kHopRate;
            const double angle = kTwoPi * referenceTurns[k];
            const double amplitude = reference[2 * k];
            ASSERT_LE(std::fabs(running[k]), 0.5f) << k;
            // std::remainder reduces the difference to the nearest whole turn, so the running
            // phase may sit in [-0.5, 0.5] while the reference keeps growing.
            ASSERT_NEAR(std::remainder(running[k] - referenceTurns[k], 1.0), 0.0, 1e-7) << k;
            expectNear(frame[2 * k], amplitude * std::cos(angle), 1e-6, "real part", k);
            expectNear(frame[2 * k + 1], amplitude * std::sin(angle), 1e-6, "imaginary part", k);
        }
    }
}

// The last bins, computed through the padded copy, come out as they do
// when they are part of a full group of four.
TEST(BinMath, TheLastBinsComputeAsTheOthers) {
    // 516 is the next multiple of four above 513. The padded copy's extra bins hold 0.25, and both
    // phase arrays start at 0.1.
    constexpr int kPadded = 516;
    auto frame = randomBins(3);
    std::vector<float> padded(frame);
    padded.resize(2 * kPadded, 0.25f);
    std::vector<float> previous(kPadded, 0.1f), paddedPrevious(kPadded, 0.1f);
    toAmplitudeFrequency(frame.data(), previous.data(), kBins, kHopRate, kBinSpacing);
    toAmplitudeFrequency(padded.data(), paddedPrevious.data(), kPadded, kHopRate, kBinSpacing);
    fromAmplitudeFrequency(frame.data(), previous.data(), kBins, kBinSpacing, kHopRate);
    fromAmplitudeFrequency(padded.data(), paddedPrevious.data(), kPadded, kBinSpacing, kHopRate);
    // Exact equality: the bins computed as a partial last group must match bit for bit the same
    // bins computed inside a full group.
    for (int i = 0; i < 2 * kBins; ++i) ASSERT_EQ(frame[i], padded[i]) << i;
    for (int k = 0; k < kBins; ++k) ASSERT_EQ(previous[k], paddedPrevious[k]) << k;
    // The 513-bin calls must not write the phase slots past bin 512, even though the array has
    // room for them.
    for (int k = kBins; k < kPadded; ++k) ASSERT_EQ(previous[k], 0.1f) << "past the last bin: " << k;
}

// A bin 43 Hz off its centre for 200000 frames (about 19 minutes): its
// running phase keeps within half a turn and its angle follows the exact one.
TEST(BinMath, RunningPhaseStaysBoundedAndInTune) {
    // 43 Hz above centre is about 43/172.27 ≈ 0.25 turn per frame. The test also checks that the
    // running phase after 200000 frames stays within 0.01 radian (0.01/2π turn) of the double sum.
    constexpr int kBin = 100;
    std::vector<float> running(kBin + 1, 0.0f);
    double exactTurns = 0.0;
    for (int frameNumber = 1; frameNumber <= 200000; ++frameNumber) {
        std::vector<float> frame(2 * (kBin + 1), 0.0f);
        frame[2 * kBin] = 1.0f;
        frame[2 * kBin + 1] = kBin * kBinSpacing + 43.0f;
        fromAmplitudeFrequency(frame.data(), running.data(), kBin + 1, kBinSpacing, kHopRate);
        // The reference starts from the same float frequency the frame holds, converted to double,
        // so only the phase accumulation can differ.
        exactTurns += (static_cast<double>(kBin * kBinSpacing + 43.0f) - kBin * static_cast<double>(kBinSpacing)) /
                      kHopRate;
        ASSERT_LE(std::fabs(running[kBin]), 0.5f) << frameNumber;
        if (frameNumber == 200000) {
            EXPECT_NEAR(std::remainder(running[kBin] - exactTurns, 1.0), 0.0, 0.01 / kTwoPi);
            // With amplitude 1, the real part must be cos of the running phase, which ties the
            // output to the bounded phase.
            EXPECT_NEAR(frame[2 * kBin], std::cos(kTwoPi * running[kBin]), 1e-6);
        }
    }
}

// For NaN, ±infinity and the finite but huge 3e38, every bin's running phase must restart at 0.
// The output must then be amplitude × (cos 0, sin 0) = (1, 0).
TEST(BinMath, NonFiniteFrequencyRestartsTheRunningPhase) {
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3.0e38f};
    for (const float value : values) {
        std::vector<float> running(3, 0.3f);
        std::vector<float> frame = {1.0f, value, 1.0f, value, 1.0f, value};
        fromAmplitudeFrequency(frame.data(), running.data(), 3, kBinSpacing, kHopRate);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(running[k], 0.0f) << value;
            EXPECT_EQ(frame[2 * k], 1.0f) << value;
            EXPECT_EQ(frame[2 * k + 1], 0.0f) << value;
        }
    }
}

}  // namespace
