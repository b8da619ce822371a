// The per-bin functions against the library in double precision, over the
// whole float range and at the edges.
#include "effects/quorvane/vector_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <vector>

namespace {

using namespace quorvane::simd;

// Results in turns are radians divided by this, so the reference angles below lie between -0.5 and
// 0.5 of a turn.
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kLargest = std::numeric_limits<float>::max();
constexpr float kSmallest = std::numeric_limits<float>::denorm_min();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Lane 0 of a function of four copies of the arguments.
float magnitudeOf(float x, float y) { return magnitude(splat(x), splat(y))[0]; }
// The arguments go y first, as in std::atan2, so each check passes its pair straight through in
// the library's order.
float angleOf(float y, float x) { return angleInTurns(splat(y), splat(x))[0]; }
float fractionOf(float t) { return fractionOfTurn(splat(t))[0]; }
// Returns lane 0 of both out-parameters as a float pair, so the tests can bind sine and cosine by
// name whatever the lane type is.
std::pair<float, float> sineAndCosineOf(float t) {
    Float4 sine, cosine;
    sineAndCosineOfTurns(splat(t), sine, cosine);
    return {static_cast<float>(sine[0]), static_cast<float>(cosine[0])};
}

// Keeps the largest error found in the test's XML report (--gtest_output=xml).
void recordWorst(double worst) {
    // Three digits in scientific form, such as 3.512e-08, keep the report short at any size of
    // error.
    std::ostringstream text;
    text << std::scientific << std::setprecision(3) << worst;
    ::testing::Test::RecordProperty("worst", text.str());
}

// Units in the last place of a float at `value`.
double ulpsBetween(float actual, double exact) {
    // The unit is the gap above the float nearest the exact value: exact 1.0 gives 2^-23, so an
    // error of 2^-24 counts as half a unit.
    const float rounded = static_cast<float>(exact);
    const double ulp = std::nextafter(std::fabs(rounded), kInfinity) - std::fabs(rounded);
    return std::fabs(static_cast<double>(actual) - exact) / ulp;
}

// Pairs spread over the whole float range: random magnitudes of any
// exponent, either part up to 2^40 times the other, and random signs.
std::vector<std::pair<float, float>> pairsOverTheFloatRange() {
    // A fixed seed makes every run test the same pairs.
    std::mt19937 random(18);
    // Exponents from -149 to 128 span the float range from its smallest subnormal upward, and
    // `spread` sets y up to 2^40 above or below x.
    std::uniform_real_distribution<double> exponent(-149.0, 128.0), spread(-40.0, 40.0), sign(-1.0, 1.0);
    std::vector<std::pair<float, float>> pairs;
    for (int i = 0; i < 400000; ++i) {
        const double x = std::exp2(exponent(random));
        const double y = x * std::exp2(spread(random));
        pairs.emplace_back(static_cast<float>(std::copysign(x, sign(random))),
                           static_cast<float>(std::copysign(y, sign(random))));
    }
    // Both parts here are positive and differ by at most 0.1 %, so the angles sit near an eighth
    // of a turn.
    for (int i = 0; i < 10000; ++i) {  // parts of nearly equal size, around the diagonal
        const auto x = static_cast<float>(std::exp2(exponent(random)));
        pairs.emplace_back(x, x * static_cast<float>(1.0 + 1e-3 * sign(random)));
    }
    return pairs;
}

TEST(VectorMath, MagnitudeIsWithinAnUlpOrSoOfHypotEverywhere) {
    double worst = 0.0;
    for (const auto& [x, y] : pairsOverTheFloatRange()) {
        const double exact = std::hypot(static_cast<double>(x), static_cast<double>(y));
        const float actual = magnitudeOf(x, y);
        // When the exact length rounds to infinity, such as two largest floats (about 1.414 times
        // the largest), only infinity is accepted and no units are counted.
        if (static_cast<float>(exact) == kInfinity) {
            ASSERT_EQ(actual, kInfinity) << x << " " << y;
            continue;
        }
        worst = std::max(worst, ulpsBetween(actual, exact));
    }
    recordWorst(worst);
    // The bound is in units in the last place, so it is relative at every exponent, subnormals
    // included.
    EXPECT_LE(worst, 1.2);

    // EXPECT_EQ counts -0 equal to +0, so these rows don't check the sign of a zero result, only
    // that subnormals survive, that overflow gives infinity and that an infinite part gives
    // infinity.
    const struct {
        float x, y, expected;
    } edges[] = {{0.0f, 0.0f, 0.0f},           {-0.0f, 0.0f, 0.0f},         {-3.0f, 4.0f, 5.0f},
                 {kLargest, 0.0f, kLargest},   {kLargest, kLargest, kInfinity}, {kSmallest, 0.0f, kSmallest},
                 {kSmallest, -kSmallest, kSmallest}, {-kInfinity, 2.0f, kInfinity}};
    for (const auto& e : edges) EXPECT_EQ(magnitudeOf(e.x, e.y), e.expected) << e.x << " " << e.y;
    EXPECT_TRUE(std::isnan(magnitudeOf(kNaN, 1.0f)));
}

TEST(VectorMath, AngleMatchesAtan2Everywhere) {
    double worst = 0.0;
    for (const auto& [x, y] : pairsOverTheFloatRange()) {
        const double exact = std::atan2(static_cast<double>(y), static_cast<double>(x)) / kTwoPi;
        worst = std::max(worst, std::fabs(angleOf(y, x) - exact));
    }
    recordWorst(worst);
    // This bound is absolute, in turns, not relative to the size of the angle.
    EXPECT_LE(worst, 3.6e-8);

    // The library's signed zeros, half turns and infinities, exactly.
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, kSmallest, -kLargest, kInfinity, -kInfinity};
    // Each of the 64 pairs is compared bit for bit, so a +0 result where the library gives -0, as
    // for y = -0 and x = 1, fails.
    for (const float y : values) {
        for (const float x : values) {
            const auto expected = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)) / kTwoPi);
            const float actual = angleOf(y, x);
            // Only the four pairs of ±1 are exempt, whose eighth and three-eighth turns may differ
            // from the rounded reference in the last bit.
            if (std::fabs(y) == std::fabs(x) && std::fabs(x) == 1.0f) {
                EXPECT_NEAR(actual, expected, 1e-8) << y << " " << x;
            } else {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(actual), std::bit_cast<std::uint32_t>(expected))
                    << y << " " << x << ": " << actual << " for " << expected;
            }
        }
    }
    EXPECT_TRUE(std::isnan(angleOf(kNaN, 1.0f)));
    EXPECT_TRUE(std::isnan(angleOf(1.0f, kNaN)));
}

TEST(VectorMath, SineAndCosineMatchTheLibraryForAnyTurn) {
    std::mt19937 random(7);
    // Half the turns lie within four turns of zero, and half reach any float exponent with either
    // sign.
    std::uniform_real_distribution<double> exponent(-149.0, 128.0), sign(-1.0, 1.0), nearOne(-4.0, 4.0);
    std::vector<float> turns;
    for (int i = 0; i < 300000; ++i) {
        turns.push_back(static_cast<float>(nearOne(random)));
        turns.push_back(static_cast<float>(std::copysign(std::exp2(exponent(random)), sign(random))));
    }
    double worst = 0.0;
    for (const float t : turns) {
        // The library's functions of the exactly reduced angle.
        const double angle = kTwoPi * std::remainder(static_cast<double>(t), 1.0);
        const auto [sine, cosine] = sineAndCosineOf(t);
        worst = std::max({worst, std::fabs(sine - std::sin(angle)), std::fabs(cosine - std::cos(angle))});
    }
    recordWorst(worst);
    // The bound is an absolute error on values between -1 and 1.
    EXPECT_LE(worst, 9e-8);

    // Each row is exact: 1e30f is a whole number, so it reduces to no turn, and 4194304.5 is 2^22
    // plus a half, where floats step by 0.5, so it is a half turn.
    const struct {
        float turns, sine, cosine;
    } quarters[] = {{0.0f, 0.0f, 1.0f},   {0.25f, 1.0f, 0.0f},   {0.5f, 0.0f, -1.0f}, {-0.5f, 0.0f, -1.0f},
                    {0.75f, -1.0f, 0.0f}, {-0.25f, -1.0f, 0.0f}, {3.0f, 0.0f, 1.0f},  {1e30f, 0.0f, 1.0f},
                    {4194304.5f, 0.0f, -1.0f}};
    for (const auto& q : quarters) {
        const auto [sine, cosine] = sineAndCosineOf(q.turns);
        EXPECT_EQ(sine, q.sine) << q.turns;
        EXPECT_EQ(cosine, q.cosine) << q.turns;
    }
    // The table can't test this, since EXPECT_EQ treats -0 as 0; the sine of -0 must keep its
    // sign.
    EXPECT_TRUE(std::signbit(sineAndCosineOf(-0.0f).first));
    for (const float t : {kInfinity, -kInfinity, kNaN}) {
        EXPECT_TRUE(std::isnan(sineAndCosineOf(t).first)) << t;
        EXPECT_TRUE(std::isnan(sineAndCosineOf(t).second)) << t;
    }
}

TEST(VectorMath, FractionOfTurnIsExact) {
    for (const float t : {0.0f, 0.5f, -0.5f, 1.5f, 2.5f, -7.25f, 0.4999999f, 4194304.5f, 8388607.5f, 8388608.0f, 1e30f,
                          -kLargest, 1e-30f, -kSmallest}) {
        // std::nearbyint rounds halves to even by default, so 1.5 gives 1.5 - 2 = -0.5 and 2.5
        // gives 0.5; from 8388608 (2^23) up every float is whole and gives 0.
        EXPECT_EQ(fractionOf(t), static_cast<float>(t - std::nearbyint(static_cast<double>(t)))) << t;
    }
    // An infinite turn has no fraction, so NaN is required, as for NaN itself.
    EXPECT_TRUE(std::isnan(fractionOf(kInfinity)));
    EXPECT_TRUE(std::isnan(fractionOf(kNaN)));
}

}  // namespace
