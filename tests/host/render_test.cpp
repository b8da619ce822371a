// The render loop against records of unusual shapes, without a library.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "host/render.h"

namespace {

using host::RenderSettings;

// Every output carries 2 * input 0 plus the other inputs (which must be
// silent), negated on output 1 so left and right can be told apart.
float expectedOutput(std::int32_t output, float input) { return output == 1 ? -2.0f * input : 2.0f * input; }

// With accumulate set, each output adds the value to what it already holds, as an accumulating
// entry does; otherwise it overwrites it, as the replacing entry does.
void mix(AEffect* record, float** inputs, float** outputs, std::int32_t frames, bool accumulate) {
    for (std::int32_t i = 0; i < frames; ++i) {
        float sum = 2.0f * inputs[0][i];
        // Reads a buffer for each declared input from 1 up, so the expected results hold only when
        // the render loop supplies those buffers silent.
        for (std::int32_t in = 1; in < record->numInputs; ++in) sum += inputs[in][i];
        for (std::int32_t out = 0; out < record->numOutputs; ++out) {
            const float value = out == 1 ? -sum : sum;
            outputs[out][i] = accumulate ? outputs[out][i] + value : value;
        }
    }
}

void accumulating(AEffect* record, float** inputs, float** outputs, std::int32_t frames) {
    mix(record, inputs, outputs, frames, true);
}

void replacing(AEffect* record, float** inputs, float** outputs, std::int32_t frames) {
    mix(record, inputs, outputs, frames, false);
}

// Every record carries the replacing flag and both entries, so each case picks the entry through
// the accumulate setting it renders with.
AEffect recordWith(std::int32_t inputs, std::int32_t outputs) {
    AEffect record{};
    record.magic = vst2::kEffectMagic;
    record.numInputs = inputs;
    record.numOutputs = outputs;
    record.flags = vst2::effFlagsCanReplacing;
    record.process = accumulating;
    record.processReplacing = replacing;
    return record;
}

TEST(Render, FeedsInputZeroAndMapsOutputsToStereo) {
    const std::vector<float> input = {0.1f, -0.2f, 0.3f, 0.4f, -0.5f, 0.6f, 0.7f, -0.8f, 0.9f, 1.0f};
    const struct {
        std::int32_t inputs, outputs;
        bool accumulate;
    } cases[] = {
        {1, 2, false}, {1, 2, true},  // the plain shape, both entries
        {3, 2, true},                 // extra inputs must be silent
        {0, 2, false},                // no inputs: still a buffer to read
        {1, 1, false}, {2, 1, true},  // one output is heard on both sides
        {1, 6, true},                 // outputs beyond the second are dropped
    };
    for (const auto& c : cases) {
        AEffect record = recordWith(c.inputs, c.outputs);
        // Blocks of 4 over 10 samples: the last block is short, and
        // accumulating over unzeroed buffers would double the second block.
        const host::StereoAudio out = host::renderThrough(record, input, RenderSettings{4, c.accumulate, {}});
        // One output is expected on both sides, so the right side then carries output 0's signal
        // without the negation.
        const std::int32_t rightOutput = c.outputs == 1 ? 0 : 1;
        ASSERT_EQ(out.left.size(), input.size());
        ASSERT_EQ(out.right.size(), input.size());
        // For example, sample 0 of 0.1 gives 0.2 on the left and -0.2 on the right when there are
        // two or more outputs.
        for (std::size_t i = 0; i < input.size(); ++i) {
            EXPECT_FLOAT_EQ(out.left[i], expectedOutput(0, input[i])) << c.inputs << " in, " << c.outputs << " out";
            EXPECT_FLOAT_EQ(out.right[i], expectedOutput(rightOutput, input[i]))
                << c.inputs << " in, " << c.outputs << " out";
        }
    }
}

TEST(Render, RefusesRecordsItCannotDriveAndRendersSilenceForThem) {
    AEffect negativeInputs = recordWith(-1, 2);
    // A count of 1 << 30 outputs, over a billion buffers, is expected to be refused rather than
    // driven.
    AEffect hugeOutputs = recordWith(1, 1 << 30);
    AEffect noEntries = recordWith(1, 2);
    noEntries.process = nullptr;
    noEntries.processReplacing = nullptr;
    AEffect replacingOnly = recordWith(1, 2);
    replacingOnly.process = nullptr;
    const struct {
        const char* what;
        AEffect* record;
        bool accumulate;
    } cases[] = {
        {"negative input count", &negativeInputs, false},
        {"huge output count", &hugeOutputs, false},
        {"no processing entry", &noEntries, false},
        {"no accumulating entry", &replacingOnly, true},
    };
    const std::vector<float> input(100, 0.5f);
    for (const auto& c : cases) {
        const RenderSettings settings{64, c.accumulate, {}};
        // renderProblem gives the reason as text; an empty string means the record can be driven.
        EXPECT_FALSE(host::renderProblem(*c.record, settings).empty()) << c.what;
        const host::StereoAudio out = host::renderThrough(*c.record, input, settings);
        // A refused record still yields one zero sample for each input sample, on both sides.
        EXPECT_EQ(out.left, std::vector<float>(input.size(), 0.0f)) << c.what;
        EXPECT_EQ(out.right, std::vector<float>(input.size(), 0.0f)) << c.what;
    }
    // Without the replacing flag the accumulating entry serves.
    AEffect accumulatingOnly = recordWith(1, 2);
    // With flags 0 and only the accumulating entry set, the record is accepted, and sample 99
    // comes out as 2 × 0.5 = 1.
    accumulatingOnly.flags = 0;
    accumulatingOnly.processReplacing = nullptr;
    EXPECT_EQ(host::renderProblem(accumulatingOnly, RenderSettings{}), "");
    EXPECT_FLOAT_EQ(host::renderThrough(accumulatingOnly, input, RenderSettings{}).left[99], 1.0f);
}

TEST(Render, SummaryGivesFramesSecondsSpeedAndEachOutputsPeak) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        std::vector<float> left, right;
        double rate, wallSeconds;
        const char* expected;
    } cases[] = {
        {{0.5f, -1.0f, 0.25f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 2.0, 0.5,
         "rendered 4 frames (2.00 s of audio) in 0.50 s, 4.0x real time; peak L 0.0 dBFS, R -inf dBFS"},
        {{0.1f, -0.5f}, {2.0f, nan}, 1.0, 0.0,
         "rendered 2 frames (2.00 s of audio) in 0.00 s; peak L -6.0 dBFS, R NaN"},
        {{-infinity, 0.5f}, {0.1f, 0.01f}, 4.0, 1.0,
         "rendered 2 frames (0.50 s of audio) in 1.00 s, 0.5x real time; peak L inf dBFS, R -20.0 dBFS"},
        {{}, {}, 44100.0, 0.01,
         "rendered 0 frames (0.00 s of audio) in 0.01 s, 0.0x real time; peak L -inf dBFS, R -inf dBFS"},
    };
    // Worked from the first case: 4 frames at rate 2 are 2.00 s of audio, rendered in 0.5 s that
    // is 4.0x real time; the left peak |-1.0| is 0 dBFS and silence gives -inf. A wall time of
    // zero drops the speed figure, a NaN sample makes that side's peak NaN, an infinite sample
    // gives inf dBFS, and 0.5 and 0.1 give -6.0 and -20.0 dBFS.
    for (const auto& c : cases) {
        EXPECT_EQ(host::renderSummary({c.left, c.right}, c.rate, c.wallSeconds), c.expected);
    }
}

}  // namespace
