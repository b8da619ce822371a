// A pitch shifter that collects a hop of input, analyses it, transposes the
// bins of one band of the spectrum by a frequency ratio, resynthesises, and
// plays the result back while the next hop comes in. With an FFT of
// 1024 and a hop of 256 its output lies 2561 samples behind its input (2560 for
// the first 255 input samples).
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "dsp/limited.h"
#include "effects/quorvane/phase_vocoder.h"

namespace quorvane {

class PitchShiftEngine {
public:
    virtual ~PitchShiftEngine() = default;

    // Sets up once; answers false (and stays empty) for arguments it cannot
    // work with or when already set up.
    bool init(int sampleRate, int fftLength, int hopLength, int mode);

    // What a frame shifts: the band centreBin +- widthBins, by `semitones`
    // (beyond about 100 they are held there).
    struct Band {
        float semitones;
        float centreBin;
        float widthBins;
    };

    // `count` samples in and out, as many calls of processSample make them:
    // input[i] goes in and output[i] comes out, and bandAt(i) answers the band
    // for the frame that runs in sample i, the one that completes a hop (it is
    // asked for nothing else). Between frames the samples only move, so this
    // is a copy in and a copy out.
    template <class BandAt>
    void process(const float* input, float* output, int count, BandAt bandAt) {
        if (outBlock.empty()) {
            std::fill_n(output, count, 0.0f);
            return;
        }
        for (int done = 0; done < count;) {
            const int run = std::min(count - done, hop - outPos);
            const bool framed = outPos + run == hop;
            // The sample that completes a hop is stored after its frame has run.
            const int stored = framed ? run - 1 : run;
            const float last = input[done + run - 1];
            // A NaN or infinity would sound as a burst of NaN for a whole window.
            for (int i = 0; i < stored; ++i) inBlock[static_cast<std::size_t>(inPos + i)] = dsp::storable(input[done + i]);
            std::copy_n(outBlock.begin() + outPos, run, output + done);
            inPos += stored;
            outPos += run;
            if (framed) {
                runFrame(bandAt(done + run - 1));
                inBlock[static_cast<std::size_t>(inPos++)] = dsp::storable(last);
            }
            done += run;
        }
    }

    // One sample in, one out, shifting the band centreBin +- widthBins.
    float processSample(float x, float semitones, float centreBin, float widthBins) {
        float y = 0.0f;
        process(&x, &y, 1, [=](int) { return Band{semitones, centreBin, widthBins}; });
        return y;
    }

    static double semitonesToRatio(float semitones);
    static void splitSpectrum(const float* frame, float* amplitudes, float* frequencies, int bins);
    static void joinSpectrum(float* frame, const float* amplitudes, const float* frequencies, int bins);
    // Target bin i of the band takes the amplitude of source bin round(i / ratio)
    // and its frequency times ratio; walks downward when shifting up and upward
    // when shifting down, so every source is read before it is overwritten.
    static void shiftBand(float* amplitudes, float* frequencies, float ratio, int bins, float centreBin,
                          float widthBins);

    bool isSetUp() const { return analyzer != nullptr; }
    // For tests: see PhaseVocoder::advanceClocksByRings.
    void advanceClocksByRings(std::int64_t rings);

private:
    // Analyses the collected block, shifts the band and resynthesises into outBlock.
    void runFrame(Band band);

    std::unique_ptr<PhaseVocoder> analyzer, resynthesizer;
    std::vector<float> frame, inBlock, outBlock, amplitudes, frequencies;
    int inPos = 0, outPos = 0;
    int hop = 0;
    int sampleRate = 0;
    int bins = 0;
};

}  // namespace quorvane
