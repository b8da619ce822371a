// Whether an open editor slows the audio: each real plug-in library, loaded
// through its exported entry, has its replacing entry measured at block 512
// per sample twice, once with the editor closed and once with it open in a
// top-level X window. In both states a second thread plays the host's
// interface thread and automates a parameter every 10 ms; with the editor
// open it also sends effEditIdle every 30 ms, so the editor redraws while the
// audio runs. The two states differ only in the editor.
//
// Also the time effEditOpen takes inside a window of the host's own: as the
// library's only editor (its pictures are loaded for it), at the scale the
// system gives (asked for at every open), at 200 % and at 350 % (between two
// drawn scales) given by the host, and beside an open editor of another
// instance of the same library (they are in memory already). effEditClose
// follows each open, untimed.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/editor_session.h"
#include "host/hosted_plugin.h"
#include "host/private_x_server.h"
#include "resources/plugin_faces.h"
#include "tests/hardening/parent_window.h"
#include "tests/support/effect_driver.h"

namespace {

constexpr std::int32_t kBlock = 512;
constexpr float kSampleRate = 44100.0f;
constexpr auto kAutomationStep = std::chrono::milliseconds(10);
constexpr int kAutomationStepsPerIdle = 3;  // effEditIdle every 30 ms
// The automated value sweeps up and down across most of the range, one
// sweep every two seconds, so every step changes what the slider shows.
constexpr int kStepsPerSweep = 200;
// Time the editor gets to draw its first picture before the measurement.
constexpr auto kSettleTime = std::chrono::milliseconds(500);

float sweptValue(int step) {
    const int phase = step % kStepsPerSweep;
    const int half = kStepsPerSweep / 2;
    const float rising = static_cast<float>(phase < half ? phase : kStepsPerSweep - phase) / static_cast<float>(half);
    return 0.1f + 0.8f * rising;
}

// The host's interface thread for the length of one measurement. The editor
// is opened, idled and closed on this thread alone, as a host does.
class InterfaceThread {
public:
    InterfaceThread(host::HostedPlugin& plugin, const std::string& title, bool withEditor)
        : worker([this, &plugin, title, withEditor] { run(plugin, title, withEditor); }) {
        ready.wait(false);
    }
    ~InterfaceThread() {
        stopping.store(true, std::memory_order_relaxed);
        worker.join();
    }
    InterfaceThread(const InterfaceThread&) = delete;
    InterfaceThread& operator=(const InterfaceThread&) = delete;

    // Empty when the thread did what it was asked; otherwise why not.
    const std::string& failure() const { return error; }

private:
    void run(host::HostedPlugin& plugin, const std::string& title, bool withEditor) {
        std::unique_ptr<host::EditorSession> editor;
        if (withEditor) {
            editor = host::EditorSession::open(plugin, title, error);
            if (editor) {
                const auto settled = std::chrono::steady_clock::now() + kSettleTime;
                while (std::chrono::steady_clock::now() < settled) {
                    editor->idle();
                    std::this_thread::sleep_for(kAutomationStep);
                }
            }
        }
        ready.store(true);
        ready.notify_one();
        for (int step = 0; !stopping.load(std::memory_order_relaxed); ++step) {
            plugin.setParameter(0, sweptValue(step));
            if (editor && step % kAutomationStepsPerIdle == 0) editor->idle();
            std::this_thread::sleep_for(kAutomationStep);
        }
    }

    std::string error;
    std::atomic<bool> ready{false};
    std::atomic<bool> stopping{false};
    std::thread worker;  // last: starts once the members above exist
};

void processReplacingAtBlock512(benchmark::State& state, const std::string& name, bool editorOpen) {
    std::string error;
    auto plugin = host::HostedPlugin::load(std::string(EDITOR_BENCH_PLUGIN_DIR) + "/" + name + ".so", error);
    if (!plugin) {
        state.SkipWithError(error.c_str());
        return;
    }
    AEffect& record = plugin->record();
    plugin->start(kSampleRate, kBlock);

    const auto input = testing_support::noise(kBlock, 11);
    std::vector<std::vector<float>> inputChannels(static_cast<std::size_t>(record.numInputs), input);
    std::vector<std::vector<float>> outputChannels(static_cast<std::size_t>(record.numOutputs),
                                                   std::vector<float>(kBlock));
    std::vector<float*> inputs, outputs;
    for (auto& channel : inputChannels) inputs.push_back(channel.data());
    for (auto& channel : outputChannels) outputs.push_back(channel.data());

    {
        InterfaceThread interface(*plugin, name, editorOpen);
        if (!interface.failure().empty()) {
            state.SkipWithError(interface.failure().c_str());
        } else {
            for (auto _ : state) {
                record.processReplacing(&record, inputs.data(), outputs.data(), kBlock);
                for (float* channel : outputs) benchmark::DoNotOptimize(channel);
                benchmark::ClobberMemory();
            }
        }
    }
    plugin->stop();

    state.SetItemsProcessed(state.iterations() * kBlock);
    // Seconds per sample, printed with an SI prefix (e.g. "13.1n" for 13.1 ns).
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// `hostScale` 0: the system's scale.
void editorOpen(benchmark::State& state, const std::string& name, bool besideAnother, float hostScale) {
    const std::string path = std::string(EDITOR_BENCH_PLUGIN_DIR) + "/" + name + ".so";
    std::string error;
    auto plugin = host::HostedPlugin::load(path, error);
    std::unique_ptr<host::HostedPlugin> other;
    std::unique_ptr<host::EditorSession> otherEditor;
    if (plugin && besideAnother) {
        other = host::HostedPlugin::load(path, error);
        if (other) otherEditor = host::EditorSession::open(*other, name, error);
    }
    hardening::ParentWindow parent;
    if (!plugin || (besideAnother && !otherEditor) || !parent.ok()) {
        state.SkipWithError(parent.ok() ? error.c_str() : "no host window");
        return;
    }
    if (hostScale != 0.0f) {
        plugin->dispatch(vst2::effVendorSpecific, vst2::kScaleVendorIndex, vst2::kSetContentScaleFactor, nullptr,
                         hostScale);
    }
    ERect* rect = nullptr;
    plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const vst2::IntPtr opened = plugin->dispatch(vst2::effEditOpen, 0, 0, parent.handle());
        const auto end = std::chrono::steady_clock::now();
        plugin->dispatch(vst2::effEditClose);
        if (opened != 1) {
            state.SkipWithError("effEditOpen answered 0");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // A private Xvfb when DISPLAY names no server; kept until the end.
    std::unique_ptr<host::PrivateXServer> privateServer;
    std::string error;
    if (!host::ensureDisplay(privateServer, error)) {
        std::fprintf(stderr, "editor_open_bench: no X display: %s\n", error.c_str());
        return 1;
    }

    for (const auto& face : resources::kPluginFaces) {
        const std::string name(face.name);
        for (const bool editorOpen : {false, true}) {
            const std::string title =
                "processReplacingAtBlock512/" + name + (editorOpen ? "/editor_open" : "/editor_closed");
            benchmark::RegisterBenchmark(title.c_str(), processReplacingAtBlock512, name, editorOpen);
        }
        const struct {
            const char* title;
            bool besideAnother;
            float hostScale;
        } opens[] = {{"/alone", false, 0.0f},
                     {"/alone_at_200", false, 2.0f},
                     {"/alone_at_350", false, 3.5f},  // filtered down from 400 %
                     {"/beside_another", true, 0.0f}};
        for (const auto& open : opens) {
            const std::string title = "effEditOpen/" + name + open.title;
            benchmark::RegisterBenchmark(title.c_str(), editorOpen, name, open.besideAnother, open.hostScale)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
