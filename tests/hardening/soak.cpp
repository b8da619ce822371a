// Long run of every plug-in as a host plays it: random program changes and
// random in-range automation every block (and, in one segment of three,
// random settings held for the whole segment, so a runaway that needs time to
// grow shows), random block sizes from 1 to 4096,
// and noise, sines, silence, full-scale squares and single impulses as input.
// Fails when an output sample is not finite, or when an output stays at one
// constant non-zero value after 10 s of silent input. Reports the loudest
// settings it met (possible runaways) with their figures.
//
//   plugin_soak [--minutes M] [--seed S] [--directory D] [Name ...]
//
// M minutes of audio per plug-in (default 5); the seed makes a run repeatable;
// D is where the libraries are (default: this build's plugins/).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tests/hardening/plugin_library.h"

namespace {

using namespace vst2;
using hardening::PluginLibrary;

constexpr double kSampleRate = 44100.0;
constexpr std::int32_t kMaxBlock = 4096;
// Length of each silence check; only its last second is judged.
constexpr double kSilenceSeconds = 10.0;
// A silence check runs after every sixth ordinary segment and once more at the end of the run.
constexpr int kSegmentsBetweenSilences = 6;
// Block peaks above this are kept as loud moments; they are reported but never count as a failure.
constexpr float kLoud = 64.0f;  // far above any musical level
constexpr std::size_t kLoudestKept = 5;

enum class Signal { kNoise, kSine, kSilence, kSquare, kImpulse, kCount };
constexpr std::array<const char*, 5> kSignalNames{"noise", "sine", "silence", "square", "impulse"};

// One input signal, continuous across blocks.
struct Generator {
    Signal kind = Signal::kSilence;
    double amplitude = 0.0;
    double phase = 0.0;
    double step = 0.0;
    bool impulsePending = false;

    // Restarts at phase 0 with a random amplitude from 0.1 to 1 and a frequency from 20 Hz to 10
    // kHz, stored as cycles per sample: 441 Hz gives step 0.01, one cycle every 100 samples. A
    // square instead gets amplitude 1 and a frequency from 20 Hz to 2 kHz.
    void start(Signal signal, std::mt19937& random) {
        kind = signal;
        phase = 0.0;
        amplitude = std::uniform_real_distribution<double>(0.1, 1.0)(random);
        const double frequency = std::uniform_real_distribution<double>(20.0, 10000.0)(random);
        step = frequency / kSampleRate;
        // Only an impulse sets the pending flag, so its single 1.0 lands on the first sample
        // filled after start.
        impulsePending = signal == Signal::kImpulse;
        if (signal == Signal::kSquare) {
            amplitude = 1.0;  // full scale
            step = std::uniform_real_distribution<double>(20.0, 2000.0)(random) / kSampleRate;
        }
    }

    void fill(float* out, std::int32_t frames, std::mt19937& random) {
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        for (std::int32_t i = 0; i < frames; ++i) {
            double value = 0.0;
            switch (kind) {
                case Signal::kNoise: value = amplitude * noise(random); break;
                case Signal::kSine: value = amplitude * std::sin(2.0 * std::numbers::pi * phase); break;
                case Signal::kSquare: value = phase < 0.5 ? 1.0 : -1.0; break;
                case Signal::kImpulse:
                    value = impulsePending ? 1.0 : 0.0;
                    impulsePending = false;
                    break;
                default: break;
            }
            phase += step;
            // Wraps phase into [0, 1) so it never grows over a long segment.
            phase -= std::floor(phase);
            out[i] = static_cast<float>(value);
        }
    }
};

struct Settings {
    IntPtr program = 0;
    std::vector<float> values;

    // Formats the program and each parameter with four decimals, e.g. "program 2, parameters
    // 0.5000 0.1250".
    std::string describe() const {
        std::string text = "program " + std::to_string(program) + ", parameters";
        char number[32];
        for (float value : values) {
            std::snprintf(number, sizeof number, " %.4f", static_cast<double>(value));
            text += number;
        }
        return text;
    }
};

struct LoudMoment {
    float peak;
    double seconds;
    const char* signal;
    bool held;  // settings held over the segment, not changed every block
    std::string settings;
};

struct Report {
    double seconds = 0.0;
    std::uint64_t blocks = 0, programChanges = 0, nonFinite = 0, stuck = 0, silenceChecks = 0;
    float peak = 0.0f;
    std::vector<std::string> findings;
    std::vector<LoudMoment> loudest;

    // Keeps the kLoudestKept highest block peaks in descending order: each peak above kLoud is
    // appended, the list is sorted by peak, and the smallest is dropped once there are six. The
    // time stored is the report time before this block is added, so it is the block's start.
    void noteLoud(float blockPeak, const char* signal, bool held, const Settings& settings) {
        if (blockPeak <= kLoud) return;
        loudest.push_back({blockPeak, seconds, signal, held, settings.describe()});
        std::sort(loudest.begin(), loudest.end(), [](const auto& a, const auto& b) { return a.peak > b.peak; });
        if (loudest.size() > kLoudestKept) loudest.pop_back();
    }
};

class Soak {
public:
    // Starts the settings record from the plug-in's current parameter values and sizes all three
    // buffers for the largest block, so no later block reallocates.
    Soak(AEffect* plugin, std::uint32_t seed) : effect(plugin), random(seed) {
        settings.values.assign(static_cast<std::size_t>(effect->numParams), 0.0f);
        for (std::int32_t i = 0; i < effect->numParams; ++i) {
            settings.values[static_cast<std::size_t>(i)] = effect->getParameter(effect, i);
        }
        input.resize(kMaxBlock);
        left.resize(kMaxBlock);
        right.resize(kMaxBlock);
    }

    // Plays segments until at least the target seconds are reached; the last segment and the final
    // silence check run past it, so a 5-minute run reports somewhat more. Each segment picks a
    // signal. One time in three it sets random settings once and holds them; otherwise automation
    // runs before every block.
    Report run(double minutes) {
        const double target = minutes * 60.0;
        int segments = 0;
        while (report.seconds < target) {
            const auto signal = static_cast<Signal>(random() % static_cast<unsigned>(Signal::kCount));
            generator.start(signal, random);
            const bool held = random() % 3 == 0;
            if (held) automate();
            playSegment(std::uniform_real_distribution<double>(1.0, 10.0)(random), !held);
            if (++segments % kSegmentsBetweenSilences == 0) silenceCheck();
        }
        silenceCheck();
        return report;
    }

private:
    std::int32_t randomBlock() { return std::uniform_int_distribution<std::int32_t>(1, kMaxBlock)(random); }

    // One call in sixteen switches to a random program from 0 to 4 and re-reads every parameter,
    // since the program sets them. Then between one and numParams random parameters get values in
    // [0, 1); an index may be drawn more than once, and the record follows each change.
    void automate() {
        if (random() % 16 == 0) {
            settings.program = static_cast<IntPtr>(random() % 5);
            effect->dispatcher(effect, effSetProgram, 0, settings.program, nullptr, 0.0f);
            ++report.programChanges;
            for (std::int32_t i = 0; i < effect->numParams; ++i) {
                settings.values[static_cast<std::size_t>(i)] = effect->getParameter(effect, i);
            }
        }
        const auto changes = std::uniform_int_distribution<std::int32_t>(1, effect->numParams)(random);
        for (std::int32_t change = 0; change < changes; ++change) {
            const auto index = std::uniform_int_distribution<std::int32_t>(0, effect->numParams - 1)(random);
            const float value = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
            effect->setParameter(effect, index, value);
            settings.values[static_cast<std::size_t>(index)] = value;
        }
    }

    // Plays the generator for `seconds`; answers the constant value both
    // outputs held over the last second, if they held one.
    void playSegment(double seconds, bool automating, std::vector<float>* lastSecondLeft = nullptr,
                     std::vector<float>* lastSecondRight = nullptr) {
        auto remaining = static_cast<std::int64_t>(seconds * kSampleRate);
        const auto tailStart = static_cast<std::int64_t>(kSampleRate);
        while (remaining > 0) {
            // The last block is cut to what remains, so a segment plays exactly its frame count.
            const auto frames = static_cast<std::int32_t>(std::min<std::int64_t>(randomBlock(), remaining));
            if (automating) automate();
            generator.fill(input.data(), frames, random);
            float* inputs[] = {input.data()};
            float* outputs[] = {left.data(), right.data()};
            effect->processReplacing(effect, inputs, outputs, frames);
            float blockPeak = 0.0f;
            for (std::int32_t i = 0; i < frames; ++i) {
                const float l = left[static_cast<std::size_t>(i)];
                const float r = right[static_cast<std::size_t>(i)];
                // A frame with either output not finite is counted once and described only the
                // first time. It is left out of the peak and the tail.
                if (!std::isfinite(l) || !std::isfinite(r)) {
                    if (report.nonFinite++ == 0) {
                        report.findings.push_back(describe("first non-finite output", l, r));
                    }
                    continue;
                }
                blockPeak = std::max({blockPeak, std::fabs(l), std::fabs(r)});
                // remaining - i is the number of the segment's frames from this one to the end.
                // Frames are kept once at most 44100 remain, so a 10 s check keeps its last 44100
                // frames, minus any non-finite ones.
                if (lastSecondLeft != nullptr && remaining - i <= tailStart) {
                    lastSecondLeft->push_back(l);
                    lastSecondRight->push_back(r);
                }
            }
            report.peak = std::max(report.peak, blockPeak);
            // A held segment is one that does not automate per block, so !automating marks it as
            // held.
            report.noteLoud(blockPeak, kSignalNames[static_cast<std::size_t>(generator.kind)], !automating, settings);
            remaining -= frames;
            report.seconds += frames / kSampleRate;
            ++report.blocks;
        }
    }

    // 10 s of silence with the settings left as they are: no output may stay
    // at one constant non-zero value over the last second.
    void silenceCheck() {
        ++report.silenceChecks;
        generator.start(Signal::kSilence, random);
        std::vector<float> tailLeft, tailRight;
        // Plays silent input with automation off, so the settings left by the previous segment are
        // the ones judged.
        playSegment(kSilenceSeconds, false, &tailLeft, &tailRight);
        for (const auto* tail : {&tailLeft, &tailRight}) {
            if (tail->empty()) continue;
            const float first = tail->front();
            // Compares bit patterns with memcmp, so 0.0 and -0.0 count as different values, and a
            // tail that alternates between them is not constant.
            const bool constant = std::all_of(tail->begin(), tail->end(), [first](float v) {
                return std::memcmp(&v, &first, sizeof v) == 0;
            });
            // A tail of exact zeros passes; any single non-zero value repeated through the whole
            // last second counts as stuck.
            if (constant && first != 0.0f) {
                // Every stuck output counts toward failure, but only the first three are
                // described.
                if (report.stuck++ < 3) {
                    char text[64];
                    std::snprintf(text, sizeof text, "output stuck at %g after %g s of silence",
                                  static_cast<double>(first), kSilenceSeconds);
                    report.findings.push_back(describe(text, first, first));
                }
            }
        }
    }

    std::string describe(const char* what, float l, float r) const {
        char text[160];
        std::snprintf(text, sizeof text, "%s (%g, %g) at %.2f s, input %s, ", what, static_cast<double>(l),
                      static_cast<double>(r), report.seconds, kSignalNames[static_cast<std::size_t>(generator.kind)]);
        return text + settings.describe();
    }

    AEffect* effect;
    std::mt19937 random;
    Settings settings;
    Generator generator;
    Report report;
    std::vector<float> input, left, right;
};

}  // namespace

int main(int argc, char** argv) {
    double minutes = 5.0;
    std::uint32_t seed = 1;
    std::vector<std::string> names;
    std::string directory = hardening::pluginDirectory();
    // An option given as the last argument without its value falls through to the final branch and
    // is taken as a plug-in name.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--minutes" && i + 1 < argc) {
            // atof gives 0 for text that is not a number, which makes run skip every segment and
            // play only its final silence check.
            minutes = std::atof(argv[++i]);
        } else if (argument == "--seed" && i + 1 < argc) {
            seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (argument == "--directory" && i + 1 < argc) {
            directory = argv[++i];
        } else if (argument == "-h" || argument == "--help") {
            std::puts("usage: plugin_soak [--minutes M] [--seed S] [--directory D] [Name ...]");
            return 0;
        } else {
            names.push_back(argument);
        }
    }
    if (names.empty()) names = hardening::pluginNames();

    int failures = 0;
    for (const std::string& name : names) {
        PluginLibrary library(directory, name);
        // A library without main, or a main that returns null, is reported and counted as a
        // failure, and the loop moves on to the next name.
        AEffect* effect = library.ok() ? library.create() : nullptr;
        if (effect == nullptr) {
            std::fprintf(stderr, "soak: %s: cannot load: %s\n", name.c_str(), library.error().c_str());
            ++failures;
            continue;
        }
        // Opens the instance, sets the rate and the largest block size, then switches it on, all
        // before any processReplacing call.
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kSampleRate));
        effect->dispatcher(effect, effSetBlockSize, 0, kMaxBlock, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        // Each plug-in gets its own seed, the given one plus its name's hash truncated to 32 bits,
        // so plug-ins play different sequences. std::hash depends on the standard library, so a
        // seed repeats a run only within one build.
        const Report report = Soak(effect, seed + static_cast<std::uint32_t>(std::hash<std::string>{}(name))).run(minutes);
        PluginLibrary::close(effect);

        std::printf("soak: %s: %.0f s of audio, %llu blocks, %llu program changes, %llu silence checks, peak %g, "
                    "%llu non-finite samples, %llu stuck outputs\n",
                    name.c_str(), report.seconds, static_cast<unsigned long long>(report.blocks),
                    static_cast<unsigned long long>(report.programChanges),
                    static_cast<unsigned long long>(report.silenceChecks), static_cast<double>(report.peak),
                    static_cast<unsigned long long>(report.nonFinite), static_cast<unsigned long long>(report.stuck));
        for (const std::string& finding : report.findings) std::printf("soak: %s: %s\n", name.c_str(), finding.c_str());
        for (const LoudMoment& loud : report.loudest) {
            std::printf("soak: %s: loud: peak %g at %.2f s, input %s, %s %s\n", name.c_str(),
                        static_cast<double>(loud.peak), loud.seconds, loud.signal,
                        loud.held ? "held at" : "automated, now at", loud.settings.c_str());
        }
        // Only non-finite output or a stuck output fails a plug-in; loud moments are only
        // reported.
        if (report.nonFinite > 0 || report.stuck > 0) ++failures;
    }
    std::printf("soak: seed %u, %g minutes of audio per plug-in, %d plug-ins failed\n", seed, minutes, failures);
    return failures == 0 ? 0 : 1;
}
