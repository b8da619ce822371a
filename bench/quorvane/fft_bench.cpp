// The phase vocoder's transforms (512 complex points, interleaved, stride 2,
// and the real transforms of 1024 samples built on them) next to FFTW's
// single-precision transforms of the same sizes, in one run.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "effects/quorvane/mxfft.h"

namespace {

constexpr int complexLength = 512;
constexpr int realLength = 2 * complexLength;

// A frame of real samples with room for bin N/2, as the vocoder holds it.
std::vector<float> testFrame() {
    std::vector<float> frame(realLength + 2, 0.0f);
    for (int i = 0; i < realLength; ++i) frame[i] = static_cast<float>(std::sin(0.01 * i * i));
    return frame;
}

void ComplexPair(benchmark::State& state) {
    std::vector<float> frame = testFrame();
    for (auto _ : state) {
        quorvane::fftComplex(frame.data(), frame.data() + 1, 1, complexLength, 1, -2);
        quorvane::fftComplex(frame.data(), frame.data() + 1, 1, complexLength, 1, 2);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ComplexPair);

// Times `transform` on `frame`, which is refilled from `source` before each
// run: the real transforms work in place and would otherwise run on their
// own results.
template <class Transform>
void onFreshCopies(benchmark::State& state, const std::vector<float>& source, float* frame, Transform transform) {
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), frame);
        transform();
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
}

void forwardReal(float* frame) {
    quorvane::fftComplex(frame, frame + 1, 1, complexLength, 1, -2);
    quorvane::fftRealPass(frame, frame + 1, complexLength, -2);
}

void RealForward(benchmark::State& state) {
    std::vector<float> frame = testFrame();
    onFreshCopies(state, testFrame(), frame.data(), [&] { forwardReal(frame.data()); });
}
BENCHMARK(RealForward);

void RealInverse(benchmark::State& state) {
    std::vector<float> spectrum = testFrame();
    forwardReal(spectrum.data());
    std::vector<float> frame = spectrum;
    onFreshCopies(state, spectrum, frame.data(), [&] {
        quorvane::fftRealPass(frame.data(), frame.data() + 1, complexLength, 2);
        quorvane::fftComplex(frame.data(), frame.data() + 1, 1, complexLength, 1, 2);
    });
}
BENCHMARK(RealInverse);

// FFTW's forward and backward 512-point complex transforms in place, planned
// with FFTW_MEASURE. Its backward transform is unscaled, so repeated pairs
// would grow the data to infinity; it runs on zeros, which cost it the same.
void FftwComplexPair(benchmark::State& state) {
    auto* data = fftwf_alloc_complex(complexLength);
    const fftwf_plan forward = fftwf_plan_dft_1d(complexLength, data, data, FFTW_FORWARD, FFTW_MEASURE);
    const fftwf_plan backward = fftwf_plan_dft_1d(complexLength, data, data, FFTW_BACKWARD, FFTW_MEASURE);
    for (int k = 0; k < complexLength; ++k) data[k][0] = data[k][1] = 0.0f;
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(backward);
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(data);
}
BENCHMARK(FftwComplexPair);

// FFTW's real transforms of 1024 samples, out of place (its faster plans
// for these sizes), run on fresh copies as ours.
struct FftwRealTransforms {
    float* samples = fftwf_alloc_real(realLength);
    fftwf_complex* bins = fftwf_alloc_complex(complexLength + 1);
    // Planned before any data is filled in: planning overwrites the buffers.
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(realLength, samples, bins, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(realLength, bins, samples, FFTW_MEASURE);

    FftwRealTransforms() = default;
    FftwRealTransforms(const FftwRealTransforms&) = delete;
    FftwRealTransforms& operator=(const FftwRealTransforms&) = delete;
    ~FftwRealTransforms() {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(bins);
        fftwf_free(samples);
    }
};

std::vector<float> testSamples() {
    std::vector<float> samples = testFrame();
    samples.resize(realLength);
    return samples;
}

void FftwRealForward(benchmark::State& state) {
    FftwRealTransforms fftw;
    onFreshCopies(state, testSamples(), fftw.samples, [&] { fftwf_execute(fftw.forward); });
}
BENCHMARK(FftwRealForward);

void FftwRealInverse(benchmark::State& state) {
    FftwRealTransforms fftw;
    const std::vector<float> samples = testSamples();
    std::copy(samples.begin(), samples.end(), fftw.samples);
    fftwf_execute(fftw.forward);
    // The inverse overwrites the bins it reads.
    float* binValues = reinterpret_cast<float*>(fftw.bins);
    onFreshCopies(state, std::vector<float>(binValues, binValues + realLength + 2), binValues,
                  [&] { fftwf_execute(fftw.inverse); });
}
BENCHMARK(FftwRealInverse);

}  // namespace

BENCHMARK_MAIN();
