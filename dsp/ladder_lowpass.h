// Four-pole resonant low-pass ladder: four one-pole stages in series with
// feedback from the last. Coefficients are computed in double precision from
// the cutoff control and resonance at every sample; the state is 32-bit.
#pragma once

#include <array>
#include <cmath>

#include "dsp/limited.h"
#include "dsp/soft_ceiling.h"

namespace dsp {

class LadderLowPass {
public:
    // The cutoff control is a 32-bit value, so a control of 0.1f is exactly the
    // lower limit.
    static constexpr float kMinCutoff = 0.1f;
    static constexpr float kMaxCutoff = 1.0f;
    static constexpr double kFeedbackPerResonance = 4.0;

    // Runs one sample. `cutoff` is limited to 0.1 .. 1 and `resonance` to
    // 0 .. 1, so the feedback 4 * resonance is at most 4. Answers the scaled
    // input u that entered the first stage; the filter output is output().
    float process(float input, float cutoff, double resonance) {
        const Step step = begin(input, cutoff, resonance);
        runStages(step.u, step.decay, passedAsIs);
        startAgainIfRunAway();
        return static_cast<float>(step.u);
    }

    // The same for an effect whose sweep can pump the filter up: once the
    // output would pass the threshold of `limit`, the sample is computed
    // again with u and each stage's output saturating through `limit` as they
    // are formed, before the next stage and the state take them, as the
    // stages of an analogue ladder saturate. The filter then sings at that
    // level rather than climbing to the state bound, and bad input gives
    // silence there. Below the threshold the output is that of process() to
    // the bit, at the cost of one rarely taken branch. Answers u unsaturated.
    float process(float input, float cutoff, double resonance, const SoftCeiling& limit) {
        const Step step = begin(input, cutoff, resonance);
        const auto outBefore = stageOut;
        const auto inBefore = stageIn;
        runStages(step.u, step.decay, passedAsIs);
        // Within the threshold all is finite: a bad value reaches the last stage.
        if (!(std::fabs(stageOut[3]) <= limit.threshold)) [[unlikely]] {
            stageOut = outBefore;
            stageIn = inBefore;
            runStages(limit(step.u), step.decay, limit);
        }
        return static_cast<float>(step.u);
    }

    float output() const { return stageOut[3]; }

private:
    // What one sample's four stages need beyond the state.
    struct Step {
        double u;      // the scaled input entering the first stage
        double decay;  // each stage's weight of its previous output
    };

    Step begin(float input, float cutoff, double resonance) const {
        const auto fc = static_cast<float>(limited(cutoff, kMinCutoff, kMaxCutoff));  // NaN: the lowest
        // A negative resonance would be positive feedback, unstable below
        // -0.25; NaN gives 0, no feedback.
        const double k = kFeedbackPerResonance * limited(resonance, 0.0, 1.0);
        const double f = 1.16 * fc;
        const double fb = k * (1.0 - 0.15 * f * f);
        // u = (input - fb * out) * gain, distributed so the feedback term costs
        // one multiplication and one subtraction on the chain from one sample
        // to the next.
        const double gain = 0.35013 * (f * f) * (f * f);
        return {input * gain - (fb * gain) * stageOut[3], 1.0 - f};
    }

    static double passedAsIs(double value) { return value; }

    // The four stages from u: each takes the previous stage's output of this
    // sample at full precision, passed through `shape`; what is kept between
    // samples is rounded to 32 bits. The terms from the previous sample are
    // summed first, so only one addition per stage lies on the chain through
    // the four stages.
    template <class Shape>
    void runStages(double u, double decay, const Shape& shape) {
        double stageInput = u;
        for (int i = 0; i < 4; ++i) {
            const double stageOutput = shape(stageInput + (0.3 * stageIn[i] + decay * stageOut[i]));
            stageIn[i] = static_cast<float>(stageInput);
            stageOut[i] = static_cast<float>(stageOutput);
            stageInput = stageOutput;
        }
    }

    void startAgainIfRunAway() {
        // A cutoff swept hard every sample at high resonance can make the
        // filter run away, and a bad input sample makes its state infinite or
        // NaN, which would stay for good. Either reaches the last stage in the
        // same sample; once its output leaves the state bound the filter
        // starts again from rest. One rarely taken branch in place of a limit
        // on every stage, which would lengthen the chain from one sample to
        // the next.
        if (!(std::fabs(stageOut[3]) <= kStateBound)) {
            stageOut = {};
            stageIn = {};
        }
    }

    std::array<float, 4> stageOut{};
    std::array<float, 4> stageIn{};
};

}  // namespace dsp
