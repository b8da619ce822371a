// Behaviour every effect shares, checked for each effect class: the two
// processing entries agree, only the first input is read, processing
// allocates nothing and leaves the floating-point mode as it found it,
// hostile parameter values or buffers never crash, and no setting in range
// and no single bad input sample leaves the output non-finite or unbounded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "dsp/limited.h"
#include "effects/ambrelic/ambrelic_effect.h"
#include "effects/hollistra/hollistra_effect.h"
#include "effects/orvethil/orvethil_effect.h"
#include "effects/pallimund/pallimund_effect.h"
#include "effects/quorvane/quorvane_effect.h"
#include "effects/tellimor/tellimor_effect.h"
#include "effects/wendrake/wendrake_effect.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/effect_driver.h"

namespace {

using testing_support::makeEffect;
using testing_support::noise;
using testing_support::render;
using testing_support::sine;

template <class Effect>
class EveryEffect : public ::testing::Test {};

// Each effect class of the suite; a new effect is added here.
using AllEffects = ::testing::Types<tellimor::TellimorEffect, ambrelic::AmbrelicEffect, orvethil::OrvethilEffect,
                                    pallimund::PallimundEffect, wendrake::WendrakeEffect, hollistra::HollistraEffect,
                                    quorvane::QuorvaneEffect>;
TYPED_TEST_SUITE(EveryEffect, AllEffects);

constexpr std::size_t kSignalLength = 3000;

TYPED_TEST(EveryEffect, AccumulatingEntryAddsExactlyWhatReplacingStores) {
    const auto input = noise(kSignalLength);
    for (std::int32_t program = 0; program < shell::kProgramCount; ++program) {
        auto replacing = makeEffect<TypeParam>();
        auto accumulating = makeEffect<TypeParam>();
        replacing->setProgram(program);
        accumulating->setProgram(program);
        const float prefill = 0.375f;
        const auto stored = render(*replacing, input, false, 0.0f, 256);
        const auto added = render(*accumulating, input, true, prefill, 256);
        for (std::size_t i = 0; i < input.size(); ++i) {
            ASSERT_EQ(added.left[i], prefill + stored.left[i]) << "program " << program << " sample " << i;
            ASSERT_EQ(added.right[i], prefill + stored.right[i]) << "program " << program << " sample " << i;
        }
    }
}

TYPED_TEST(EveryEffect, ReadsOnlyTheFirstInput) {
    const auto input = noise(kSignalLength);
    std::vector<float> poison(kSignalLength, std::numeric_limits<float>::quiet_NaN());
    for (std::int32_t program = 0; program < shell::kProgramCount; ++program) {
        auto plain = makeEffect<TypeParam>();
        auto poisoned = makeEffect<TypeParam>();
        plain->setProgram(program);
        poisoned->setProgram(program);
        std::vector<float> expectedLeft(kSignalLength), expectedRight(kSignalLength);
        std::vector<float> left(kSignalLength), right(kSignalLength);
        float* plainInputs[] = {const_cast<float*>(input.data()), nullptr};
        float* poisonedInputs[] = {const_cast<float*>(input.data()), poison.data()};
        float* expectedOutputs[] = {expectedLeft.data(), expectedRight.data()};
        float* outputs[] = {left.data(), right.data()};
        plain->processReplacing(plainInputs, expectedOutputs, static_cast<std::int32_t>(kSignalLength));
        poisoned->processReplacing(poisonedInputs, outputs, static_cast<std::int32_t>(kSignalLength));
        for (std::size_t i = 0; i < kSignalLength; ++i) {
            ASSERT_EQ(std::memcmp(&left[i], &expectedLeft[i], sizeof(float)), 0) << i;
            ASSERT_EQ(std::memcmp(&right[i], &expectedRight[i], sizeof(float)), 0) << i;
        }
    }
}

TYPED_TEST(EveryEffect, ProcessingAllocatesNothing) {
    auto effect = makeEffect<TypeParam>();
    const auto input = noise(kSignalLength);
    std::vector<float> left(kSignalLength), right(kSignalLength);
    float* inputs[] = {const_cast<float*>(input.data())};
    float* outputs[] = {left.data(), right.data()};
    for (std::int32_t program = 0; program < shell::kProgramCount; ++program) {
        effect->setProgram(program);
        const testing_support::AllocationScope scope;
        effect->processReplacing(inputs, outputs, static_cast<std::int32_t>(kSignalLength));
        effect->process(inputs, outputs, static_cast<std::int32_t>(kSignalLength));
        EXPECT_EQ(scope.allocations(), 0u) << "program " << program;
    }
}

#if defined(__SSE__)
TYPED_TEST(EveryEffect, RestoresTheHostsFloatingPointMode) {
    auto effect = makeEffect<TypeParam>();
    effect->setProgram(1);
    const auto input = noise(kSignalLength);
    const unsigned hostMode = _mm_getcsr();
    render(*effect, input);
    EXPECT_EQ(_mm_getcsr(), hostMode);
}
#endif

// Values a host should never send, in every parameter at once and one at a
// time: processing must stay inside its buffers and finish.
TYPED_TEST(EveryEffect, SurvivesHostileParameterValues) {
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             -1.0f,
                             -1.0e30f,
                             1.0e30f,
                             2.5f,
                             std::numeric_limits<float>::denorm_min()};
    const auto input = noise(2048);
    for (const float value : hostile) {
        auto all = makeEffect<TypeParam>();
        for (int i = 0; i < TypeParam::kNumParams; ++i) all->setParameter(i, value);
        render(*all, input);
        for (int i = 0; i < TypeParam::kNumParams; ++i) {
            auto one = makeEffect<TypeParam>();
            one->setProgram(3);
            one->setParameter(i, value);
            render(*one, input, false, 0.0f, 333);
            const float readBack = one->getParameter(i);  // stored as the host sent it
            EXPECT_EQ(std::memcmp(&readBack, &value, sizeof value), 0);
        }
    }
}

// Hostile and ordinary values set while the effect runs, so state built up
// under one value (a long loop, a far head, a long period) meets another.
TYPED_TEST(EveryEffect, SurvivesHostileValuesChangingWhileRunning) {
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), -1.0e30f, 1.0e30f, -1.0f, 2.0f, 0.0f,
                            0.01f, 0.5f, 1.0f};
    auto effect = makeEffect<TypeParam>();
    const auto input = noise(64);
    std::uint32_t state = 7;
    for (int block = 0; block < 3000; ++block) {
        state = state * 1664525u + 1013904223u;
        const auto index = static_cast<std::int32_t>((state >> 8) % TypeParam::kNumParams);
        effect->setParameter(index, values[(state >> 16) % std::size(values)]);
        render(*effect, input);
    }
}

TYPED_TEST(EveryEffect, IgnoresEmptyBlocksAndMissingBuffers) {
    auto effect = makeEffect<TypeParam>();
    effect->setProgram(2);
    std::vector<float> input(64, 0.5f), left(64, 7.0f), right(64, 7.0f);
    float* inputs[] = {input.data()};
    float* outputs[] = {left.data(), right.data()};
    float* missing[] = {nullptr, nullptr};
    effect->processReplacing(inputs, outputs, 0);
    effect->processReplacing(inputs, outputs, -5);
    effect->processReplacing(nullptr, outputs, 64);
    effect->processReplacing(inputs, nullptr, 64);
    effect->processReplacing(missing, outputs, 64);
    effect->process(inputs, missing, 64);
    for (std::size_t i = 0; i < 64; ++i) {
        ASSERT_EQ(left[i], 7.0f);
        ASSERT_EQ(right[i], 7.0f);
    }
}

constexpr std::size_t kSecond = 44100;  // the longest memory of any effect is its one-second ring
constexpr std::int32_t kAsLoaded = -1;  // a new effect: every parameter 0, no program applied

// A new effect, with `program` selected unless it is kAsLoaded.
template <class Effect>
std::unique_ptr<Effect> effectIn(std::int32_t program) {
    auto effect = makeEffect<Effect>();
    if (program != kAsLoaded) effect->setProgram(program);
    return effect;
}

std::vector<float> halfScaleNoise(std::size_t length) {
    auto signal = noise(length, 9);
    for (float& sample : signal) sample *= 0.5f;
    return signal;
}

// The largest magnitude in [from, end) of both channels; infinite if any
// sample there is NaN or infinite.
float peakOf(const testing_support::StereoBlock& out, std::size_t from = 0) {
    float peak = 0.0f;
    for (const auto* channel : {&out.left, &out.right}) {
        for (std::size_t i = from; i < channel->size(); ++i) {
            const float magnitude = std::fabs((*channel)[i]);
            if (!(magnitude <= std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
            if (magnitude > peak) peak = magnitude;
        }
    }
    return peak;
}

// A bad input sample spoils at most the samples computed from it directly:
// one second after it (plus Quorvane's latency) every output is finite again,
// in the state as loaded and in every program. A huge finite sample is bad
// input too: it must not overflow into the state.
TYPED_TEST(EveryEffect, RecoversFromOneBadInputSample) {
    const float spoilers[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max()};
    constexpr std::size_t kSpoiled = 1000;
    const auto clean = halfScaleNoise(kSpoiled + 2 * kSecond + 4096);
    for (std::int32_t program = kAsLoaded; program < shell::kProgramCount; ++program) {
        for (const float spoiler : spoilers) {
            auto input = clean;
            input[kSpoiled] = spoiler;
            auto effect = effectIn<TypeParam>(program);
            const auto out = render(*effect, input);
            EXPECT_TRUE(std::isfinite(peakOf(out, input.size() - kSecond)))
                << "program " << program << ", input sample " << spoiler;
        }
    }
}

// Values a host should never send are treated as the nearest sane value:
// whichever parameter gets one, in every program, every output is finite.
TYPED_TEST(EveryEffect, HostileParameterValuesKeepEveryOutputFinite) {
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f, -1.0f};
    const auto input = halfScaleNoise(kSecond / 2);
    for (std::int32_t program = 0; program < shell::kProgramCount; ++program) {
        for (int param = 0; param < TypeParam::kNumParams; ++param) {
            for (const float value : hostile) {
                auto effect = effectIn<TypeParam>(program);
                effect->setParameter(param, value);
                EXPECT_TRUE(std::isfinite(peakOf(render(*effect, input))))
                    << "program " << program << ", parameter " << param << " at " << value;
            }
        }
    }
}

// A state (as loaded or a program), one parameter set to a value in range,
// and one of the test signals.
struct Setting {
    std::int32_t program;
    int param;
    float value;
    int signal;
};

constexpr float kSettingValues[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};

// Half-scale noise, a full-scale 440 Hz sine and full-scale impulses four times a second.
std::vector<std::vector<float>> searchSignals(std::size_t length) {
    std::vector<float> impulses(length, 0.0f);
    for (std::size_t i = 0; i < length; i += kSecond / 4) impulses[i] = 1.0f;
    return {halfScaleNoise(length), sine(length, 440.0 / 44100.0), impulses};
}

// Settings whose output leaves the finite range or twice the state bound (a
// filter output plus a ring tap, each kept within the bound), one line each.
template <class Effect>
std::string runaways(const std::vector<Setting>& settings, std::size_t length) {
    const auto signals = searchSignals(length);
    std::ostringstream found;
    for (const auto& s : settings) {
        auto effect = effectIn<Effect>(s.program);
        effect->setParameter(s.param, s.value);
        const float peak = peakOf(render(*effect, signals[static_cast<std::size_t>(s.signal)]));
        if (!(peak <= 2.0f * dsp::kStateBound)) {
            found << "program " << s.program << ", parameter " << s.param << " at " << s.value << ", signal "
                  << s.signal << ": peak " << peak << "\n";
        }
    }
    return found.str();
}

// Every setting in range stays finite and bounded: a short random draw of the
// settings for every run; the full sweep below takes a minute.
TYPED_TEST(EveryEffect, NoSettingInRangeRunsAway) {
    std::mt19937 draw(17);
    std::vector<Setting> settings;
    for (int n = 0; n < 30; ++n) {
        settings.push_back({static_cast<std::int32_t>(draw() % (shell::kProgramCount + 1)) - 1,
                            static_cast<int>(draw() % TypeParam::kNumParams),
                            kSettingValues[draw() % std::size(kSettingValues)], static_cast<int>(draw() % 3)});
    }
    EXPECT_EQ(runaways<TypeParam>(settings, 2 * kSecond), "");
}

// Run with --gtest_also_run_disabled_tests; the failure message lists every
// setting that runs away within four seconds.
TYPED_TEST(EveryEffect, DISABLED_NoSettingInRangeRunsAwayFullSweep) {
    std::vector<Setting> settings;
    for (std::int32_t program = kAsLoaded; program < shell::kProgramCount; ++program) {
        for (int param = 0; param < TypeParam::kNumParams; ++param) {
            for (const float value : kSettingValues) {
                for (int signal = 0; signal < 3; ++signal) settings.push_back({program, param, value, signal});
            }
        }
    }
    EXPECT_EQ(runaways<TypeParam>(settings, 4 * kSecond), "");
}

}  // namespace
