// The recurring signal-processing pieces: triangle LFO, delay ring, ladder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dsp/cached_quotient.h"
#include "dsp/delay_ring.h"
#include "dsp/ladder_lowpass.h"
#include "dsp/limited.h"
#include "dsp/soft_ceiling.h"
#include "dsp/triangle_lfo.h"

namespace {

TEST(TriangleLfo, ReflectsStrictlyPastEitherEnd) {
    dsp::TriangleLfo lfo;
    EXPECT_EQ(lfo.getPhase(), 0.0f);
    EXPECT_TRUE(lfo.isRising());
    // Steps of 0.25 land exactly on 1.0, which does not turn the LFO yet.
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.25f};
    const bool rising[] = {true, true, true, true, false, false, false, false, true};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(lfo.advance(0.25), expected[i]) << i;
        EXPECT_EQ(lfo.isRising(), rising[i]) << i;
    }
    dsp::TriangleLfo odd;
    odd.advance(0.75);
    EXPECT_EQ(odd.advance(0.75), 0.5f);  // 1.5 reflects to 0.5
    EXPECT_FALSE(odd.isRising());
    EXPECT_EQ(odd.advance(0.75), 0.25f);  // -0.25 reflects to 0.25
    EXPECT_TRUE(odd.isRising());
}

TEST(TriangleLfo, PeriodFollowsTheStep) {
    // Step 1/441: the direction turns about every 441 samples.
    dsp::TriangleLfo lfo;
    std::vector<int> turns;
    bool rising = true;
    for (int s = 1; s <= 2000; ++s) {
        lfo.advance(1.0 / 441.0);
        if (lfo.isRising() != rising) {
            turns.push_back(s);
            rising = lfo.isRising();
        }
    }
    ASSERT_GE(turns.size(), 4u);
    for (std::size_t i = 0; i < turns.size(); ++i) EXPECT_NEAR(turns[i], 441.0 * static_cast<double>(i + 1) + 1.0, 2.0) << i;
}

TEST(TriangleLfo, HostileStepsKeepThePhaseInRange) {
    for (double step : {1.0e30, -1.0e30, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(), 3.7, -0.3}) {
        dsp::TriangleLfo lfo;
        for (int s = 0; s < 100; ++s) {
            const float phase = lfo.advance(step);
            ASSERT_TRUE(phase >= 0.0f && phase <= 1.0f) << step;
        }
        // A musical step afterwards moves it normally again.
        const float before = lfo.getPhase();
        EXPECT_NE(lfo.advance(0.001), before);
    }
}

// Writes 0, 1, 2, ... so a read tells how far back it lies.
template <int Length, int Storage>
void fillWithSampleNumbers(dsp::DelayRing<Length, Storage>& ring, int count) {
    for (int s = 0; s < count; ++s) {
        ring.current() = static_cast<float>(s);
        ring.advance();
    }
}

TEST(DelayRing, TapReadsTheSampleWrittenCeilOfTheDistanceAgo) {
    dsp::DelayRing<100> ring;
    fillWithSampleNumbers(ring, 150);  // next write is sample 150, at position 50
    EXPECT_EQ(ring.getWritePosition(), 50.0f);
    const struct {
        double distance;
        float sample;
    } cases[] = {{1.0, 149.0f}, {44.1, 105.0f}, {22.05, 127.0f}, {49.5, 100.0f},
                 {50.0, 100.0f}, {50.5, 99.0f}, {60.0, 90.0f}, {99.0, 51.0f}};
    for (const auto& c : cases) EXPECT_EQ(ring.tap(c.distance), c.sample) << c.distance;
}

TEST(DelayRing, PositionRoundingToTheRingLengthReadsEntryZero) {
    dsp::DelayRing<44100> ring;
    fillWithSampleNumbers(ring, 44100);  // back at position 0; entry 0 holds sample 0
    ASSERT_EQ(ring.getWritePosition(), 0.0f);
    ring.current() = 0.0f;
    // -0.0002 + 44100 rounds to exactly 44100.0 in 32-bit float.
    EXPECT_EQ(ring.tapPosition(0.0002), 44100.0f);
    EXPECT_EQ(ring.tap(0.0002), 0.0f);
    dsp::DelayRing<44100> fresh;
    fresh.current() = 5.0f;
    EXPECT_EQ(fresh.tap(0.0002), 5.0f);
}

TEST(DelayRing, LongerStorageKeepsTheEntryPastTheRing) {
    dsp::DelayRing<44100, 44105> ring;
    ring.current() = 5.0f;
    // Entry 44100 is never written: it reads as 0, not as entry 0.
    EXPECT_EQ(ring.tap(0.0002), 0.0f);
}

TEST(DelayRing, HostileDistancesStayInsideTheRing) {
    dsp::DelayRing<100> ring;
    fillWithSampleNumbers(ring, 130);
    for (double distance : {-5.0, -1.0e30, 1.0e30, 1000.0, std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()}) {
        const float position = ring.tapPosition(distance);
        EXPECT_TRUE(position >= 0.0f && position < 100.0f) << distance;
        ring.tap(distance);
    }
    EXPECT_EQ(ring.tap(-5.0), ring.tap(0.0));
    EXPECT_EQ(ring.tap(1.0e30), ring.tap(99.0));
}

std::vector<float> ladderResponse(float cutoff, double resonance) {
    dsp::LadderLowPass filter;
    std::vector<float> out;
    for (int s = 0; s < 200; ++s) {
        filter.process(s == 0 ? 1.0f : 0.0f, cutoff, resonance);
        out.push_back(filter.output());
    }
    return out;
}

TEST(LadderLowPass, CutoffAndFeedbackAreLimited) {
    EXPECT_EQ(ladderResponse(0.02f, 0.5), ladderResponse(0.1f, 0.5));
    EXPECT_EQ(ladderResponse(-3.0f, 0.5), ladderResponse(0.1f, 0.5));
    EXPECT_EQ(ladderResponse(7.0f, 0.5), ladderResponse(1.0, 0.5));
    EXPECT_EQ(ladderResponse(0.5, 2.0), ladderResponse(0.5, 1.0));
    EXPECT_EQ(ladderResponse(std::numeric_limits<float>::quiet_NaN(), 0.5), ladderResponse(0.1f, 0.5));
    EXPECT_EQ(ladderResponse(0.5, std::numeric_limits<double>::quiet_NaN()), ladderResponse(0.5, 0.0));
    EXPECT_EQ(ladderResponse(0.5, -0.5), ladderResponse(0.5, 0.0));  // no positive feedback
    EXPECT_EQ(ladderResponse(0.5, -std::numeric_limits<double>::infinity()), ladderResponse(0.5, 0.0));
    EXPECT_NE(ladderResponse(0.5, 0.9), ladderResponse(0.5, 0.0));
}

TEST(LadderLowPass, FirstSampleFollowsTheStageEquations) {
    dsp::LadderLowPass filter;
    const double f = 1.16 * 0.5f;
    const float u = filter.process(1.0f, 0.5f, 0.8);
    EXPECT_EQ(u, static_cast<float>(0.35013 * f * f * f * f));
    // Each stage adds its input to 0.3 of its previous input and (1 - f) of
    // its previous output, all 0 before the first sample: u passes through.
    EXPECT_EQ(filter.output(), u);
    const float u2 = filter.process(0.0f, 0.5f, 0.8);
    const double fb = 4.0 * 0.8 * (1.0 - 0.15 * f * f);
    EXPECT_EQ(u2, static_cast<float>((0.0 - fb * u) * 0.35013 * (f * f) * (f * f)));
}

}  // namespace

namespace {

TEST(LadderLowPass, StartsAgainFromRestAfterRunningAway) {
    dsp::LadderLowPass filter;
    filter.process(3.0e38f, 1.0f, 1.0);
    filter.process(3.0e38f, 1.0f, 1.0);  // overflows to infinity
    for (int s = 0; s < 10; ++s) {
        filter.process(0.0f, 1.0f, 1.0);
        EXPECT_TRUE(std::isfinite(filter.output())) << s;
    }
    filter.process(1.0f, 0.5f, 0.0);
    EXPECT_GT(filter.output(), 0.0f);
}

// Wide open and without feedback the first output is u itself (0.634 times
// the input): kept up to the state bound, a restart from rest beyond it.
TEST(LadderLowPass, StartsAgainFromRestBeyondTheStateBound) {
    const float bound = dsp::kStateBound;
    for (const float input : {1.5f * bound, -1.5f * bound, 1.6f * bound, -1.6f * bound, 1.0e30f}) {
        dsp::LadderLowPass filter;
        const float u = filter.process(input, 1.0f, 0.0);
        EXPECT_EQ(filter.output(), std::fabs(u) <= dsp::kStateBound ? u : 0.0f) << input;
    }
}

// A cutoff swept from end to end at every sample at full resonance pumps the
// plain ladder up until it starts again from rest; saturating, it stays within
// the ceiling. Signals that never come near the threshold give the plain
// ladder's samples to the bit.
TEST(LadderLowPass, SaturatingStagesStayWithinTheCeilingAndChangeNothingBelowIt) {
    constexpr dsp::SoftCeiling limit{2.5f, 3.0f};
    const auto square = [](int s, float amplitude) { return s % 7 < 3 ? amplitude : -amplitude; };
    dsp::LadderLowPass plain, saturating;
    float plainPeak = 0.0f;
    for (int s = 0; s < 44100; ++s) {
        const float cutoff = s % 2 == 0 ? 1.0f : 0.1f;
        plain.process(square(s, 0.5f), cutoff, 1.0);
        saturating.process(square(s, 0.5f), cutoff, 1.0, limit);
        plainPeak = std::max(plainPeak, std::fabs(plain.output()));
        ASSERT_LE(std::fabs(saturating.output()), limit.ceiling) << s;
    }
    EXPECT_GT(plainPeak, 1000.0f);

    for (const float amplitude : {0.01f, 0.1f}) {
        dsp::LadderLowPass quietPlain, quietSaturating;
        for (int s = 0; s < 44100; ++s) {
            const auto cutoff = static_cast<float>(0.1 + 0.8 * (s % 441) / 441.0);
            const float u = quietPlain.process(square(s, amplitude), cutoff, 0.9);
            ASSERT_EQ(quietSaturating.process(square(s, amplitude), cutoff, 0.9, limit), u) << s;
            ASSERT_EQ(quietSaturating.output(), quietPlain.output()) << amplitude << " " << s;
        }
    }
}

// Within the threshold every value passes to the bit. Beyond it the knee
// leaves the identity with its value and slope, rises steadily and meets the
// ceiling with zero slope at threshold + 1.5 * (ceiling - threshold), where it
// stays; both polarities alike. Bad values give silence, as the state rule.
TEST(SoftCeiling, IdentityThenAKneeIntoTheCeiling) {
    constexpr dsp::SoftCeiling limit{4.0f, 4.5f};
    for (const float value : {0.0f, 1.0e-30f, 0.5f, 3.99999976f, 4.0f}) {
        EXPECT_EQ(limit(value), value);
        EXPECT_EQ(limit(-value), -value);
        EXPECT_EQ(limit(static_cast<double>(value) / 3.0), static_cast<double>(value) / 3.0);
    }
    EXPECT_TRUE(std::signbit(limit(-0.0f)));

    const double h = 1.0e-4;
    EXPECT_NEAR((limit(4.0 + h) - 4.0) / h, 1.0, 1.0e-3);    // the identity's slope at the threshold
    EXPECT_NEAR((4.5 - limit(4.75 - h)) / h, 0.0, 1.0e-3);   // flat where it meets the ceiling
    double previous = 4.0;
    for (double value = 4.0; value < 6.0; value += 1.0e-3) {
        const double limited = limit(value);
        ASSERT_GE(limited, previous) << value;
        ASSERT_LE(limited, 4.5) << value;
        ASSERT_EQ(limit(-value), -limited) << value;
        previous = limited;
    }
    for (const float beyond : {4.75f, 5.0f, 100.0f, dsp::kStateBound}) EXPECT_EQ(limit(beyond), 4.5f) << beyond;

    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {std::nextafter(dsp::kStateBound, inf), -1.0e30f, inf, -inf,
                            std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(limit(bad), 0.0f) << bad;
    }
}

// Equal values reuse the last quotient; any other value, -0 and NaN included,
// is divided afresh, so the answer is always the exact quotient.
TEST(CachedQuotient, AnswersTheExactQuotientOfEveryValue) {
    dsp::CachedQuotient quotient(4410.0);
    const float values[] = {0.0f, 0.3f, 0.3f, 1.0f, 0.3f, 0.0f, -2.0f, 1.0e30f};
    for (const float value : values) EXPECT_EQ(quotient.of(value), value / 4410.0) << value;
    EXPECT_TRUE(std::signbit(quotient.of(-0.0f)));
    EXPECT_TRUE(std::isnan(quotient.of(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(quotient.of(1.0f), 1.0 / 4410.0);
}

// What a state stores: values within the bound exactly, silence for NaN,
// infinities and finite values beyond the bound.
TEST(Limits, UnitLimitAndSilenceForNonFiniteSamples) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float bound = dsp::kStateBound;
    const float largest = std::numeric_limits<float>::max();
    const struct {
        float value, unit, stored;
    } cases[] = {{0.25f, 0.25f, 0.25f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {-3.0f, 0.0f, -3.0f},
                 {7.0f, 1.0f, 7.0f},    {inf, 1.0f, 0.0f},  {-inf, 0.0f, 0.0f}, {nan, 0.0f, 0.0f},
                 {largest, 1.0f, 0.0f}, {-largest, 0.0f, 0.0f}, {bound, 1.0f, bound}, {-bound, 0.0f, -bound},
                 {std::nextafter(bound, inf), 1.0f, 0.0f}, {-1.0e30f, 0.0f, 0.0f},
                 {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min(),
                  std::numeric_limits<float>::denorm_min()}};
    for (const auto& c : cases) {
        EXPECT_EQ(dsp::limitedToUnit(c.value), c.unit) << c.value;
        EXPECT_EQ(dsp::storable(c.value), c.stored) << c.value;
    }
    EXPECT_TRUE(std::signbit(dsp::storable(-0.0f)));
}

}  // namespace
