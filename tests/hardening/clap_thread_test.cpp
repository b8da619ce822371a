// A CLAP plug-in across a host's threads, for ThreadSanitizer (build-tsan):
// the editor's gesture queue between the interface thread and the audio
// thread, and one CLAP library's instance processing blocks with parameter
// events while the main thread reads values and texts, saves and loads state
// and loads presets, as a CLAP host's interface does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "clap/gesture_queue.h"
#include "tests/clap/clap_test_host.h"

namespace {

using clap::adapter::Gesture;
using clap::adapter::GestureQueue;

// One thread only pushes and the other only reads front and pops, the one producer and one
// consumer the queue is driven with here.
TEST(ClapGestureQueue, CarriesEveryGestureInOrderFromOneThreadToAnother) {
    constexpr std::uint32_t kGestures = 200000;
    auto queue = std::make_unique<GestureQueue>();
    std::thread producer([&] {
        for (std::uint32_t i = 0; i < kGestures; ++i) {
            // Each field follows from the gesture's position, so the consumer checks the order
            // with nothing but its own count.
            const Gesture gesture{static_cast<Gesture::Kind>(1 + i % 3), i % 1000, static_cast<float>(i)};
            while (!queue->push(gesture)) std::this_thread::yield();  // full: the consumer catches up
        }
    });
    std::uint32_t received = 0;
    bool inOrder = true;
    while (received < kGestures) {
        const auto gesture = queue->front();
        if (!gesture) {
            std::this_thread::yield();
            continue;
        }
        inOrder = inOrder && static_cast<std::uint32_t>(gesture->kind) == 1 + received % 3 &&
                  gesture->parameter == received % 1000 && gesture->value == static_cast<float>(received);
        queue->pop();
        ++received;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    // Once every gesture is taken the queue must read as empty.
    EXPECT_FALSE(queue->front());
}

TEST(ClapThreads, AudioAndMainThreadCallsRunSideBySide) {
    const std::string path = std::string(CLAP_DIRECTORY) + "/Ambrelic.clap";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto* entry = static_cast<const clap::PluginEntry*>(dlsym(library, "clap_entry"));
    ASSERT_TRUE(entry != nullptr && entry->init(path.c_str()));
    const auto* factory = static_cast<const clap::PluginFactory*>(entry->getFactory(clap::kPluginFactoryId));
    // The thread check answers by thread: the audio thread is the one that processes.
    static std::atomic<std::thread::id> audioThread;
    clap_testing::TestHost host;
    // Both checks are captureless lambdas, so the audio thread's id must live in a static;
    // main-thread calls are any made off the audio thread.
    static constexpr clap::HostThreadCheck threads{
        [](const clap::Host*) { return std::this_thread::get_id() != audioThread.load(); },
        [](const clap::Host*) { return std::this_thread::get_id() == audioThread.load(); }};
    // The host offers only the thread check; every other extension id gets null.
    host.record.getExtension = [](const clap::Host*, const char* id) -> const void* {
        return std::string_view(id) == clap::extensions::kThreadCheck ? &threads : nullptr;
    };
    const clap::Plugin* plugin = factory->createPlugin(factory, &host.record, factory->getPluginDescriptor(factory, 0)->id);
    ASSERT_TRUE(plugin != nullptr && plugin->init(plugin));
    const auto* params = static_cast<const clap::PluginParams*>(plugin->getExtension(plugin, clap::extensions::kParams));
    const auto* state = static_cast<const clap::PluginState*>(plugin->getExtension(plugin, clap::extensions::kState));
    const auto* presets =
        static_cast<const clap::PluginPresetLoad*>(plugin->getExtension(plugin, clap::extensions::kPresetLoad));
    // Activated at 44100 Hz for blocks of 1 to 512 frames, all on the main thread before audio
    // starts.
    ASSERT_TRUE(plugin->activate(plugin, 44100.0, 1, 512));

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        // The id is stored before the first process call, so the plug-in's thread checks already
        // see this thread as the audio one.
        audioThread.store(std::this_thread::get_id());
        plugin->startProcessing(plugin);
        std::vector<float> input(512, 0.25f), left(512), right(512);
        float* inputs[] = {input.data()};
        float* outputs[] = {left.data(), right.data()};
        const clap::AudioBuffer in{inputs, nullptr, 1, 0, 0};
        clap::AudioBuffer out{outputs, nullptr, 2, 0, 0};
        // The loop runs until the main thread stops it and at least 200 blocks are done, so the
        // two threads overlap.
        for (int block = 0; running.load() || block < 200; ++block) {
            clap_testing::EventList events;
            // One parameter event per block, e.g. block 14 gives offset 518 % 512 = 6, parameter 5
            // and value 0.3.
            events.add(static_cast<std::uint32_t>(block * 37 % 512), static_cast<clap::Id>(block % 9),
                       (block % 11) / 10.0);
            const clap::Process process{block * 512, 512, nullptr, &in, &out, 1, 1, events.list(), nullptr};
            EXPECT_EQ(plugin->process(plugin, &process), clap::kProcessContinue);
            blocks.fetch_add(1);
        }
        plugin->stopProcessing(plugin);
    });
    // At least 200 rounds and until 200 blocks were processed, so main-thread calls keep coming
    // while audio runs.
    for (int round = 0; round < 200 || blocks.load() < 200; ++round) {
        double value = 0.0;
        char text[32];
        params->getValue(plugin, static_cast<clap::Id>(round % 9), &value);
        params->valueToText(plugin, static_cast<clap::Id>(round % 9), value, text, sizeof text);
        clap_testing::ByteSink sink(64);
        ASSERT_TRUE(state->save(plugin, sink.stream()));
        clap_testing::ByteSource source(sink.bytes, 64);
        EXPECT_TRUE(state->load(plugin, source.stream()));
        // Presets are loaded by location text "0" to "4", one per round in turn.
        EXPECT_TRUE(presets->fromLocation(plugin, 1, nullptr, std::to_string(round % 5).c_str()));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    running.store(false);
    audio.join();
    // Clearing the id keeps the static from naming a finished thread.
    audioThread.store(std::thread::id());
    // Teardown runs in reverse order of setup: deactivate, destroy, deinit, then unload the
    // library.
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    entry->deinit();
    dlclose(library);
}

}  // namespace
