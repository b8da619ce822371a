// Quorvane against a model of itself written straight from its definition in
// double precision with the library's functions: the window folding, a plain
// FFT, the phase vocoder's per-bin work, the band shift and the overlap-add.
// The effect computes in single precision with its own vector functions; for
// every preset and case its output stays within 70 dB SNR and 1e-3 of the
// model's. The model's control path (LFO, band centre, width and ratio) is the
// effect's float arithmetic, whose whole-bin decisions both must share.
//
// Tonal inputs carry a noise floor 40 dB down. A bin with nothing in it has a
// phase made of rounding noise, different in any two implementations, and a
// running phase of resynthesis keeps what such a bin gave it: once a moving
// band brings a tone into that bin, the tone comes out at another phase. A
// comparison sample by sample needs every bin to carry signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/limited.h"
#include "dsp/triangle_lfo.h"
#include "effects/quorvane/bin_math.h"
#include "effects/quorvane/pitch_shift_engine.h"
#include "effects/quorvane/quorvane_effect.h"
#include "tests/support/effect_driver.h"
#include "tests/support/parameter_driving.h"

namespace {

using namespace quorvane;
using Complex = std::complex<double>;

constexpr double kPi = std::numbers::pi;
constexpr double kSampleRate = 44100.0;
constexpr int kBins = kFftLength / 2 + 1;
constexpr int kRingLength = 8 * kFftLength;
constexpr double kModelSnrDb = 70.0;
constexpr double kModelMaxError = 1e-3;

// In-place complex DFT of a power-of-two length, e^(sign 2 pi i jk / n), unscaled.
void transform(std::vector<Complex>& x, int sign) {
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        for (std::size_t start = 0; start < n; start += length) {
            for (std::size_t k = 0; k < length / 2; ++k) {
                const Complex w = std::polar(1.0, sign * 2.0 * kPi * static_cast<double>(k) / static_cast<double>(length));
                const Complex a = x[start + k], b = w * x[start + k + length / 2];
                x[start + k] = a + b;
                x[start + k + length / 2] = a - b;
            }
        }
    }
}

// What a frame shifts: the band centreBin +- widthBins, by `semitones`.
struct Band {
    float semitones;
    float centreBin;
    float widthBins;
};

std::size_t wrapped(std::int64_t time, std::int64_t length) {
    return static_cast<std::size_t>(((time % length) + length) % length);
}

// The hop's spectral work in double precision.
class VocoderModel {
public:
    VocoderModel() : analysisWindow(2 * kFftLength + 1), synthesisWindow(2 * kFftLength + 1) {
        const std::vector<double> raw = window(kFftLength);
        double sum = 0.0;
        for (double value : raw) sum += value;
        const std::vector<double> synthesis = window(kHop);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            analysisWindow[i] = raw[i] * 2.0 / sum;
            synthesisWindow[i] = synthesis[i] * sum / 2.0;
        }
    }

    // Analyses the block, shifts the band and resynthesises; answers the
    // samples that are complete (none during start-up, then one hop).
    std::vector<double> frame(const std::vector<double>& block, Band band) {
        std::vector<double> amplitude(kBins), frequency(kBins);
        analyze(block, amplitude, frequency);
        shift(amplitude, frequency, band);
        return synthesize(amplitude, frequency);
    }

private:
    static std::vector<double> window(int sincPeriod) {
        std::vector<double> w(2 * kFftLength + 1, 0.0);
        for (int i = 0; i < kFftLength; ++i) {
            const double x = i + 0.5;
            const double value = (0.54 + 0.46 * std::cos(kPi * x / kFftLength)) * sincPeriod *
                                 std::sin(kPi * x / sincPeriod) / (kPi * x);
            w[static_cast<std::size_t>(kFftLength + i)] = value;
            w[static_cast<std::size_t>(kFftLength - i - 1)] = value;
        }
        return w;
    }

    void analyze(const std::vector<double>& block, std::vector<double>& amplitude, std::vector<double>& frequency) {
        // Ring slot p holds the sample of absolute time p (modulo the ring).
        for (double sample : block) inputRing[wrapped(appendedTime++, kRingLength)] = sample;
        std::vector<Complex> folded(kFftLength, 0.0);
        for (int i = -kFftLength; i <= kFftLength; ++i) {
            folded[wrapped(inputTime + i, kFftLength)] +=
                analysisWindow[static_cast<std::size_t>(i + kFftLength)] * inputRing[wrapped(inputTime + i, kRingLength)];
        }
        transform(folded, -1);
        const double hopRate = kSampleRate / kHop, binSpacing = kSampleRate / kFftLength;
        // Bins 0 and N/2 of a real sequence are real: their phases are exactly 0 or pi.
        folded[0].imag(0.0);
        folded[kBins - 1].imag(0.0);
        for (int k = 0; k < kBins; ++k) {
            const Complex bin = folded[static_cast<std::size_t>(k)];
            amplitude[k] = std::abs(bin);
            double step = 0.0;
            if (amplitude[k] >= kSilentAmplitude) {
                const double phase = std::arg(bin);
                step = phase - previousPhase[k];
                previousPhase[k] = phase;
            }
            if (step > kPi) step -= 2.0 * kPi;
            if (step < -kPi) step += 2.0 * kPi;
            frequency[k] = step * hopRate / (2.0 * kPi) + k * binSpacing;
        }
        inputTime += kHop;
    }

    // The engine's band walk, on doubles.
    static void shift(std::vector<double>& amplitude, std::vector<double>& frequency, Band band) {
        float semitones = std::fabs(band.semitones) >= 0.0001f ? band.semitones : 0.0f;
        const auto ratio = static_cast<float>(PitchShiftEngine::semitonesToRatio(semitones));
        const double low = static_cast<double>(band.centreBin) - band.widthBins;
        const double high = static_cast<double>(band.centreBin) + band.widthBins;
        const int last = kBins - 1;
        const auto source = [&](int i) { return std::nearbyint(i / static_cast<double>(ratio)); };
        const auto move = [&](int i, double j) {
            amplitude[i] = amplitude[static_cast<std::size_t>(j)];
            frequency[i] = frequency[static_cast<std::size_t>(j)] * ratio;
        };
        if (ratio > 1.0f) {
            for (int i = std::min(last, static_cast<int>(high)); source(i) >= 0 && i >= low && i >= 0; --i) move(i, source(i));
        } else if (ratio < 1.0f) {
            for (int i = std::max(0, static_cast<int>(low)); source(i) <= last && i <= high && i <= last; ++i) move(i, source(i));
        }
    }

    std::vector<double> synthesize(const std::vector<double>& amplitude, const std::vector<double>& frequency) {
        const double hopRate = kSampleRate / kHop, binSpacing = kSampleRate / kFftLength;
        std::vector<Complex> spectrum(kFftLength, 0.0);
        for (int k = 0; k < kBins; ++k) {
            runningPhase[k] += frequency[k] - k * binSpacing;
            const double theta = runningPhase[k] * 2.0 * kPi / hopRate;
            const Complex bin = std::polar(amplitude[k], theta);
            // Bins 0 and N/2 of a real sequence are real.
            spectrum[static_cast<std::size_t>(k)] = (k == 0 || k == kBins - 1) ? Complex(bin.real()) : bin;
            if (k > 0 && k < kBins - 1) spectrum[static_cast<std::size_t>(kFftLength - k)] = std::conj(bin);
        }
        transform(spectrum, +1);
        for (int i = -kFftLength; i <= kFftLength; ++i) {
            outputRing[wrapped(outputTime + i, kRingLength)] += spectrum[wrapped(outputTime + i, kFftLength)].real() /
                                                                kFftLength *
                                                                synthesisWindow[static_cast<std::size_t>(i + kFftLength)];
        }
        std::vector<double> emitted;
        for (int i = 0; i < pending; ++i) {
            double& slot = outputRing[static_cast<std::size_t>(outputNext)];
            emitted.push_back(slot);
            slot = 0.0;
            outputNext = (outputNext + 1) % kRingLength;
        }
        outputTime += kHop;
        if (outputTime > kFftLength + kHop) {
            pending = kHop;
        } else if (outputTime > kFftLength) {
            pending = static_cast<int>(outputTime - kFftLength);
        } else {
            pending = 0;
            for (auto slot = static_cast<std::size_t>(std::max<std::int64_t>(outputTime + kFftLength, 1));
                 slot < outputRing.size(); ++slot) {
                outputRing[slot] = 0.0;
            }
        }
        return emitted;
    }

    std::vector<double> analysisWindow, synthesisWindow;
    std::vector<double> inputRing = std::vector<double>(kRingLength, 0.0);
    std::vector<double> outputRing = std::vector<double>(kRingLength, 0.0);
    std::vector<double> previousPhase = std::vector<double>(kBins, 0.0);
    std::vector<double> runningPhase = std::vector<double>(kBins, 0.0);
    std::int64_t inputTime = -kFftLength, outputTime = -kFftLength, appendedTime = 0;
    int pending = 0;
    int outputNext = 0;
};

// The effect around the model: its float control path and the engine's blocks.
std::vector<double> renderModel(const std::array<float, kNumParams>& params, const std::vector<float>& input) {
    VocoderModel vocoder;
    dsp::TriangleLfo lfo;
    std::vector<double> inBlock(kHop, 0.0), outBlock(kHop, 0.0), output;
    int inPos = 0, outPos = 0;
    for (const float x : input) {
        const float phase = lfo.advance(static_cast<float>(params[kModulationFreq] / 2205.0));
        output.push_back(outBlock[static_cast<std::size_t>(outPos)]);
        if (++outPos == kHop) {
            const float centre =
                dsp::limitedToUnit((phase - 0.5f) * params[kModulationDepth] + params[kBandCentre]);
            const Band band{(params[kPitchShift] - 0.5f) * kSemitoneRange,
                                              std::fabs(std::trunc(centre * kBinRange)), params[kBandWidth] * kBinRange};
            const std::vector<double> emitted = vocoder.frame(inBlock, band);
            if (!emitted.empty()) outBlock = emitted;
            outPos = inPos = 0;
        }
        inBlock[static_cast<std::size_t>(inPos++)] = x;
    }
    return output;
}

struct Comparison {
    double snrDb;
    double maxError;
};

Comparison compare(const std::vector<float>& actual, const std::vector<double>& expected) {
    double signal = 0.0, noise = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const double error = actual[i] - expected[i];
        signal += expected[i] * expected[i];
        noise += error * error;
        worst = std::max(worst, std::fabs(error));
    }
    return {10.0 * std::log10(signal / std::max(noise, 1e-300)), worst};
}

// A few sines of different levels, one of them gliding, and a slow tremolo,
// over noise 40 dB down.
std::vector<float> tones(std::size_t length) {
    const auto floor = testing_support::noise(length, 6);
    std::vector<float> signal(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double glide = 2.0 * kPi * (300.0 * t + 400.0 * t * t);
        signal[i] = static_cast<float>((0.3 * std::sin(2.0 * kPi * 220.0 * t) + 0.2 * std::sin(2.0 * kPi * 1375.3 * t) +
                                        0.15 * std::sin(glide) + 0.1 * std::sin(2.0 * kPi * 7031.0 * t)) *
                                           (0.8 + 0.2 * std::sin(2.0 * kPi * 3.0 * t)) +
                                       0.01 * floor[i]);
    }
    return signal;
}

struct ModelCase {
    std::string name;
    std::array<float, kNumParams> params;
    std::vector<float> input;
};

std::vector<ModelCase> modelCases() {
    constexpr std::size_t kLength = 44100;  // 1 s: a full LFO cycle of all but the slowest preset
    const auto noise = testing_support::noise(kLength, 5);
    const auto music = tones(kLength);
    std::vector<ModelCase> cases;
    for (std::size_t program = 0; program < kPresets.size(); ++program) {
        std::array<float, kNumParams> params{};
        std::copy(kPresets[program].values.begin(), kPresets[program].values.end(), params.begin());
        const std::string name(kPresets[program].name);
        cases.push_back({name + " noise", params, noise});
        cases.push_back({name + " tones", params, music});
    }
    cases.push_back({"whole spectrum up, tones", {1.0f, 0.5f, 1.0f, 0.0f, 0.0f}, music});
    cases.push_back({"whole spectrum down, tones", {0.0f, 0.5f, 1.0f, 0.0f, 0.0f}, music});
    cases.push_back({"a fifth up, swept band, noise", {0.5f + 7.0f / 24.0f, 0.3f, 0.2f, 0.5f, 0.6f}, noise});
    cases.push_back({"no shift, tones", {0.5f, 0.5f, 1.0f, 1.0f, 1.0f}, music});
    return cases;
}

TEST(QuorvaneModel, EveryPresetAndCaseStaysWithinTheModelTolerance) {
    for (const ModelCase& c : modelCases()) {
        auto effect = testing_support::makeEffect<QuorvaneEffect>();
        for (int p = 0; p < kNumParams; ++p) effect->setParameter(p, c.params[static_cast<std::size_t>(p)]);
        const auto rendered = testing_support::render(*effect, c.input);
        const Comparison result = compare(rendered.left, renderModel(c.params, c.input));
        std::ostringstream figures;
        figures << std::fixed << std::setprecision(1) << result.snrDb << " dB SNR, max error " << std::scientific
                << std::setprecision(2) << result.maxError;
        RecordProperty(c.name, figures.str());  // in the XML report (--gtest_output=xml)
        EXPECT_GE(result.snrDb, kModelSnrDb) << c.name << ": " << figures.str();
        EXPECT_LE(result.maxError, kModelMaxError) << c.name << ": " << figures.str();
    }
}

}  // namespace
