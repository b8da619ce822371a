// Quorvane: a spectral pitch shifter. One band of the input's spectrum is
// transposed by up to an octave either way while the rest stays as it is; a
// triangle LFO sweeps the band's centre. The output lies 2561 samples behind
// the input, although the plug-in reports no latency, as saved projects expect.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "dsp/cached_quotient.h"
#include "dsp/limited.h"
#include "dsp/triangle_lfo.h"
#include "effects/quorvane/pitch_shift_engine.h"
#include "shell/plugin_effect.h"

namespace quorvane {

enum Param { kPitchShift, kBandCentre, kBandWidth, kModulationFreq, kModulationDepth, kNumParams };

inline constexpr std::int32_t kUniqueId = 0x4B713031;

inline constexpr shell::PresetTable<kNumParams> kPresets{{
    //             Shift  Centre Width  ModFrq Depth
    {"Drifter",  {0.00f, 0.06f, 0.23f, 0.03f, 0.97f}},
    {"Hightone", {1.00f, 0.99f, 0.54f, 0.00f, 0.00f}},
    {"Watery",   {0.00f, 0.39f, 0.10f, 1.00f, 0.99f}},
    {"Polar",    {1.00f, 0.06f, 0.10f, 1.00f, 0.10f}},
    {"Sweep",    {1.00f, 0.06f, 0.10f, 0.14f, 0.88f}},
}};

inline constexpr int kFftLength = 1024;
inline constexpr int kHop = 256;
inline constexpr int kStreamMode = PhaseVocoder::kUnboundedStream;
inline constexpr int kLatencySamples = 2561;
inline constexpr float kBinRange = 512.0f;                // band controls are fractions of the bins
inline constexpr float kSemitoneRange = 24.0f;            // Pitch Shift 0..1 is -12..+12 semitones
inline constexpr double kModulationStepDivisor = 2205.0;  // Modulation Freq 1: 10 Hz at 44.1 kHz
inline constexpr float kFallbackGain = 0.1f;              // heard when the engine could not be set up

class QuorvaneEffect : public shell::PluginEffect<QuorvaneEffect, kNumParams> {
public:
    explicit QuorvaneEffect(audioMasterCallback host) : PluginEffect(host, kUniqueId, kPresets) {
        // Without memory for the engine the effect still loads and plays the
        // fallback: the input, scaled down, on the first output.
        try {
            auto shifter = std::make_unique<PitchShiftEngine>();
            if (shifter->init(static_cast<int>(getSampleRate()), kFftLength, kHop, kStreamMode)) {
                engine = std::move(shifter);
            }
        } catch (const std::bad_alloc&) {
            engine.reset();
        }
    }

    template <class Output>
    void render(const float* input, float* left, float* right, std::int32_t frames) {
        if (!engine) {
            // The second output carries nothing (silence when replacing).
            for (std::int32_t s = 0; s < frames; ++s) {
                Output::write(left[s], kFallbackGain * input[s]);
                Output::write(right[s], 0.0f);
            }
            return;
        }
        // Worked on as local copies: the compiler cannot tell that the output
        // buffers do not overlap this object and would reload them after every store.
        dsp::TriangleLfo lfo = bandLfo;
        PitchShiftEngine& shifter = *engine;
        dsp::CachedQuotient lfoStep(kModulationStepDivisor);
        // A hop at a time: the LFO's phases first, then the engine, which asks
        // for the band only in the sample that runs a frame.
        float phases[kHop], shifted[kHop];
        for (std::int32_t start = 0; start < frames; start += kHop) {
            const int count = std::min<int>(kHop, frames - start);
            for (int i = 0; i < count; ++i) {
                // The double quotient rounded to 32 bits is exactly the 32-bit one.
                phases[i] = lfo.advance(static_cast<float>(lfoStep.of(param(kModulationFreq))));
            }
            shifter.process(input + start, shifted, count, [&](int i) {
                const float centre =
                    dsp::limitedToUnit((phases[i] - 0.5f) * param(kModulationDepth) + param(kBandCentre));
                return PitchShiftEngine::Band{(param(kPitchShift) - 0.5f) * kSemitoneRange,
                                              std::fabs(std::trunc(centre * kBinRange)),
                                              param(kBandWidth) * kBinRange};
            });
            for (int i = 0; i < count; ++i) {
                Output::write(left[start + i], shifted[i]);
                Output::write(right[start + i], shifted[i]);
            }
        }
        bandLfo = lfo;
    }

    bool hasEngine() const { return engine != nullptr; }
    PitchShiftEngine* getEngine() { return engine.get(); }
    const dsp::TriangleLfo& getLfo() const { return bandLfo; }

private:
    dsp::TriangleLfo bandLfo;
    std::unique_ptr<PitchShiftEngine> engine;
};

}  // namespace quorvane
