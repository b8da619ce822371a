// Quorvane beside a time-domain pitch shifter of another maker, both loaded
// through their exported `main` as a host loads them and both shifting an
// octave up: the cost per sample at block 512, and the slowest blocks at
// block sizes 32, 64 and 512 (a spectral shifter does a whole hop's work
// inside one block). The input is a second of noise, then a second of silence.
//
//   build/bench/quorvane_peer_bench [--quorvane=LABEL:PATH ...] [benchmark flags]
//
// It runs the build's Quorvane and, where Debian's dpf-plugins-vst is
// installed, its MaPitchshift; --quorvane adds another Quorvane library (an
// earlier build, say), so that both are measured in one run. Every benchmark
// is repeated and the repetitions are interleaved; at the end a table gives,
// per library, the fastest cost per sample, its ratio to the peer's, and the
// least of the repetitions' slowest blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/block_timing.h"
#include "host/hosted_plugin.h"
#include "tests/support/effect_driver.h"

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr std::int32_t kBlock = 512;
constexpr std::int32_t kWorstBlockSizes[] = {32, 64, 512};
constexpr std::size_t kBurstSamples = 86 * kBlock;  // about a second; whole blocks of every size
constexpr double kWorstBlockSeconds = 30.0;         // audio timed block by block, per size

constexpr const char* kPeerLabel = "MaPitchshift";
constexpr const char* kPeerPath = "/usr/lib/vst/MaPitchshift-vst.so";
constexpr std::int32_t kPeerRatioParameter = 2;
constexpr float kPeerOctaveUp = 7.0f / 15.0f;    // its ratio runs 0.25 .. 4 over 0 .. 1: 2
constexpr std::int32_t kQuorvaneOctaveUp = 1;    // the program "Hightone"

struct Subject {
    std::string label;
    std::string path;
    bool isPeer;
};

std::vector<float> burstThenSilence() {
    std::vector<float> signal = testing_support::noise(kBurstSamples, 11);
    signal.resize(2 * kBurstSamples, 0.0f);
    return signal;
}

// One loaded library, switched on at `block`, fed the signal block by block.
class Player {
public:
    Player(const Subject& subject, std::int32_t block, std::string& error) : blockSize(block) {
        plugin = host::HostedPlugin::load(subject.path, error);
        if (!plugin) return;
        if (subject.isPeer) {
            plugin->setParameter(kPeerRatioParameter, kPeerOctaveUp);
        } else {
            plugin->dispatch(vst2::effSetProgram, 0, kQuorvaneOctaveUp);
        }
        plugin->start(kSampleRate, block);
        for (auto& channel : outputChannels) channel.resize(static_cast<std::size_t>(block));
    }
    ~Player() {
        if (plugin) plugin->stop();
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool loaded() const { return plugin != nullptr; }

    void playBlock() {
        float* inputs[] = {signal.data() + position};
        float* outputs[] = {outputChannels[0].data(), outputChannels[1].data()};
        AEffect& record = plugin->record();
        record.processReplacing(&record, inputs, outputs, blockSize);
        position = (position + static_cast<std::size_t>(blockSize)) % signal.size();
        benchmark::DoNotOptimize(outputs[0]);
        benchmark::DoNotOptimize(outputs[1]);
        benchmark::ClobberMemory();
    }

private:
    std::unique_ptr<host::HostedPlugin> plugin;
    std::int32_t blockSize;
    std::vector<float> signal = burstThenSilence();
    std::size_t position = 0;
    std::vector<float> outputChannels[2];
};

void perSample(benchmark::State& state, const Subject& subject) {
    std::string error;
    Player player(subject, kBlock, error);
    if (!player.loaded()) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) player.playBlock();
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void worstBlock(benchmark::State& state, const Subject& subject, std::int32_t block) {
    std::string error;
    Player player(subject, block, error);
    if (!player.loaded()) {
        state.SkipWithError(error.c_str());
        return;
    }
    bench_support::BlockTimes blocks(static_cast<std::size_t>(state.max_iterations),
                                     2 * kBurstSamples / static_cast<std::size_t>(block));
    for (auto _ : state) blocks.time([&] { player.playBlock(); });
    state.counters["worst_us"] = blocks.steadyWorst() * 1e6;
    state.counters["p99.9_us"] = blocks.nearlyWorst() * 1e6;
}

// The console output, and the least value of each counter over the
// repetitions of each benchmark, for the table at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(std::vector<Subject> measured) : subjects(std::move(measured)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            for (const auto& [counter, value] : run.counters) {
                double& least = fewest[run.run_name.function_name + " " + counter];
                least = least == 0.0 ? value.value : std::min(least, value.value);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const double peer = least("PerSample/" + std::string(kPeerLabel), "per_sample");
        std::printf("\nLeast of the runs; block times in microseconds: the steady worst block (the slowest of the"
                    "\nleast times at each block of the input) and the slowest but one in a thousand blocks.\n");
        std::printf("%-24s %10s %8s", "library", "ns/sample", "vs peer");
        for (const std::int32_t block : kWorstBlockSizes) std::printf("  worst@%-3d p99.9@%-3d", block, block);
        std::printf("\n");
        for (const Subject& subject : subjects) {
            const double cost = least("PerSample/" + subject.label, "per_sample");
            std::printf("%-24s %10.2f", subject.label.c_str(), cost * 1e9);
            if (peer > 0.0 && cost > 0.0) {
                std::printf(" %7.2fx", cost / peer);
            } else {
                std::printf(" %8s", "-");
            }
            for (const std::int32_t block : kWorstBlockSizes) {
                const std::string name = worstBlockName(subject, block);
                std::printf("  %9.2f %9.2f", least(name, "worst_us"), least(name, "p99.9_us"));
            }
            std::printf("\n");
        }
    }

    static std::string worstBlockName(const Subject& subject, std::int32_t block) {
        return "WorstBlock/" + subject.label + "/" + std::to_string(block);
    }

private:
    double least(const std::string& benchmark, const std::string& counter) const {
        const auto found = fewest.find(benchmark + " " + counter);
        return found == fewest.end() ? 0.0 : found->second;
    }

    std::vector<Subject> subjects;
    std::map<std::string, double> fewest;
};

}  // namespace

int main(int argc, char** argv) {
    // Repeated and interleaved unless the command line says otherwise (later flags win).
    std::vector<char*> arguments{argv[0]};
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    arguments.push_back(repetitions.data());
    arguments.push_back(interleaving.data());
    std::vector<Subject> subjects{{"Quorvane", QUORVANE_LIBRARY, false}};
    const std::string quorvaneFlag = "--quorvane=";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto colon = argument.find(':');
        if (argument.starts_with(quorvaneFlag) && colon != std::string::npos) {
            subjects.push_back({argument.substr(quorvaneFlag.size(), colon - quorvaneFlag.size()),
                                argument.substr(colon + 1), false});
        } else {
            arguments.push_back(argv[i]);
        }
    }
    if (std::filesystem::exists(kPeerPath)) {
        subjects.push_back({kPeerLabel, kPeerPath, true});
    } else {
        std::fprintf(stderr, "quorvane_peer_bench: %s is not installed (dpf-plugins-vst): no ratio\n", kPeerPath);
    }

    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    for (const Subject& subject : subjects) {
        benchmark::RegisterBenchmark(("PerSample/" + subject.label).c_str(), perSample, subject);
    }
    for (const std::int32_t block : kWorstBlockSizes) {
        const auto blocks = static_cast<benchmark::IterationCount>(kWorstBlockSeconds * kSampleRate / block);
        for (const Subject& subject : subjects) {
            benchmark::RegisterBenchmark(SummaryReporter::worstBlockName(subject, block).c_str(), worstBlock, subject,
                                         block)
                ->Iterations(blocks);
        }
    }
    SummaryReporter reporter(subjects);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
