// Quorvane's replacing entry at block 512, per preset: the cost per sample, and
// the slowest block of a long run against the 11.6 ms a block of 512 samples
// lasts at 44.1 kHz.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/block_timing.h"
#include "effects/quorvane/quorvane_effect.h"
#include "tests/support/effect_driver.h"

namespace {

constexpr std::int32_t kBlock = 512;
constexpr double kBlockSeconds = kBlock / 44100.0;
constexpr std::size_t kInputBlocks = 16;  // blocks of noise, played again and again

// Runs blocks of noise through the preset in state.range(0); `eachBlock`
// receives every call of the replacing entry to make.
template <class EachBlock>
void runBlocks(benchmark::State& state, EachBlock eachBlock) {
    auto effect = testing_support::makeEffect<quorvane::QuorvaneEffect>();
    effect->setProgram(static_cast<std::int32_t>(state.range(0)));
    const auto input = testing_support::noise(kBlock * kInputBlocks, 11);
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[] = {left.data(), right.data()};
    std::size_t block = 0;
    for (auto _ : state) {
        float* inputs[] = {const_cast<float*>(input.data() + kBlock * block)};
        eachBlock([&] { effect->processReplacing(inputs, outputs, kBlock); });
        block = (block + 1) % kInputBlocks;
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
}

void QuorvaneBlock512(benchmark::State& state) {
    runBlocks(state, [](auto process) { process(); });
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(QuorvaneBlock512)->DenseRange(0, 4);

// The slowest of 20000 blocks (about four minutes of audio), and the one
// slower than all but 20 of them.
void QuorvaneWorstBlock512(benchmark::State& state) {
    bench_support::BlockTimes blocks(static_cast<std::size_t>(state.max_iterations), kInputBlocks);
    runBlocks(state, [&](auto process) { blocks.time(process); });
    const double worst = blocks.worst();
    const double nearlyWorst = blocks.nearlyWorst();
    state.counters["worst_block_us"] = worst * 1e6;
    state.counters["worst_of_budget_%"] = 100.0 * worst / kBlockSeconds;
    state.counters["p99.9_block_us"] = nearlyWorst * 1e6;
}
BENCHMARK(QuorvaneWorstBlock512)->DenseRange(0, 4)->Iterations(20000);

}  // namespace
