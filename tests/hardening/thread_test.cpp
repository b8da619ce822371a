// Every plug-in driven from a host's threads at once, for ThreadSanitizer
// (build-tsan): the audio thread runs processReplacing while one thread
// automates parameters and switches programs, another renames programs and
// reads parameter texts, and (with a display) a fourth opens the editors,
// idles them and now and then closes and reopens them, as the host's interface
// thread does. Outside TSan it still
// shows that none of this crashes.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/hardening/parent_window.h"
#include "tests/hardening/plugin_library.h"

namespace {

using namespace vst2;
using hardening::PluginLibrary;

// Audio played per instance. The audio thread runs as fast as it can, not in real time, and the
// other threads stop when it is done.
constexpr double kAudioSeconds = 10.0;
constexpr float kSampleRate = 44100.0f;
constexpr std::int32_t kBlock = 512;

// The library sits behind a unique_ptr because PluginLibrary can be neither copied nor moved, and
// the vector moves its elements. The library stays open until the vector is destroyed, after every
// instance is closed.
struct Instance {
    std::unique_ptr<PluginLibrary> library;
    AEffect* effect = nullptr;
};

IntPtr dispatch(AEffect* effect, std::int32_t opcode, std::int32_t index = 0, IntPtr value = 0,
                void* ptr = nullptr, float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

float automationValue(std::mt19937& random) {
    static constexpr std::array<float, 8> kHostile{
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, -0.5f, 1.5f,
        std::numeric_limits<float>::denorm_min()};
    std::uniform_int_distribution<int> pick(0, 15);
    const int choice = pick(random);
    if (choice < static_cast<int>(kHostile.size())) return kHostile[static_cast<std::size_t>(choice)];
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
}

TEST(ThreadSafety, HostThreadsMeetTheAudioThreadInEveryPlugin) {
    std::vector<Instance> instances;
    for (const std::string& name : hardening::pluginNames()) {
        Instance instance{std::make_unique<PluginLibrary>(hardening::pluginDirectory(), name)};
        ASSERT_TRUE(instance.library->ok()) << instance.library->error();
        instance.effect = instance.library->create();
        ASSERT_NE(instance.effect, nullptr) << name;
        // Each instance is opened, given its rate and block size and switched on before any thread
        // starts, so only the calls below run concurrently.
        dispatch(instance.effect, effOpen);
        dispatch(instance.effect, effSetSampleRate, 0, 0, nullptr, kSampleRate);
        dispatch(instance.effect, effSetBlockSize, 0, kBlock);
        dispatch(instance.effect, effMainsChanged, 0, 1);
        instances.push_back(std::move(instance));
    }
    std::atomic<bool> audioDone{false};

    std::thread audio([&] {
        std::mt19937 random(1);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        std::vector<float> input(kBlock), left(kBlock), right(kBlock);
        float* inputs[] = {input.data()};
        float* outputs[] = {left.data(), right.data()};
        // 10 × 44100 / 512 = 861.3, so 861 blocks.
        const auto blocks = static_cast<int>(kAudioSeconds * kSampleRate / kBlock);
        for (int block = 0; block < blocks; ++block) {
            for (float& sample : input) sample = noise(random);
            // Instances take the same buffers in turn; the outputs are overwritten each time and
            // never read.
            for (const Instance& instance : instances) {
                instance.effect->processReplacing(instance.effect, inputs, outputs, kBlock);
            }
        }
        // The flag only tells the other threads to stop; no data is handed over through it, so
        // relaxed order is used.
        audioDone.store(true, std::memory_order_relaxed);
    });

    std::thread automation([&] {
        std::mt19937 random(2);
        while (!audioDone.load(std::memory_order_relaxed)) {
            for (const Instance& instance : instances) {
                AEffect* effect = instance.effect;
                for (std::int32_t index = 0; index < effect->numParams; ++index) {
                    // Every parameter of every instance gets a value on each pass, half the time a
                    // hostile one.
                    effect->setParameter(effect, index, automationValue(random));
                }
                // About one pass in eight also switches the instance to a program from 0 to 4.
                if (random() % 8 == 0) dispatch(effect, effSetProgram, 0, static_cast<IntPtr>(random() % 5));
            }
        }
    });

    std::thread texts([&] {
        std::array<char, 64> text{};
        for (int round = 0; !audioDone.load(std::memory_order_relaxed); ++round) {
            for (const Instance& instance : instances) {
                AEffect* effect = instance.effect;
                // round % 1000 keeps the name to at most 11 characters, e.g. "Renamed 999".
                const std::string name = "Renamed " + std::to_string(round % 1000);
                dispatch(effect, effSetProgramName, 0, 0, const_cast<char*>(name.c_str()));
                // The 64-byte buffer is reused for every text request.
                dispatch(effect, effGetProgramName, 0, 0, text.data());
                for (std::int32_t index = 0; index < effect->numParams; ++index) {
                    dispatch(effect, effGetParamDisplay, index, 0, text.data());
                    dispatch(effect, effGetParamName, index, 0, text.data());
                    dispatch(effect, effGetParamLabel, index, 0, text.data());
                    effect->getParameter(effect, index);
                }
                dispatch(effect, effGetProgram);
            }
        }
    });

    // The host's interface thread: editors open inside its window and idled
    // until the audio is done.
    std::atomic<int> editorsOpened{0};
    std::thread interface([&] {
        // Without a display or a window the thread returns at once, and editorsOpened stays 0.
        if (std::getenv("DISPLAY") == nullptr) return;
        hardening::ParentWindow parent;
        if (!parent.ok()) return;
        for (const Instance& instance : instances) {
            AEffect* effect = instance.effect;
            if ((effect->flags & effFlagsHasEditor) == 0) continue;
            ERect* rect = nullptr;
            dispatch(effect, effEditGetRect, 0, 0, &rect);
            // Only this first open is counted; the reopenings in the idle loop are not.
            if (dispatch(effect, effEditOpen, 0, 0, parent.handle()) == 1) editorsOpened.fetch_add(1);
        }
        // Idles every 5 ms, and now and then the editors closed and opened
        // again while the audio goes on.
        for (int round = 1; !audioDone.load(std::memory_order_relaxed); ++round) {
            for (const Instance& instance : instances) {
                dispatch(instance.effect, effEditIdle);
                // Every 40th round, at least 200 ms apart given the 5 ms sleep, each editor is
                // closed and opened again while the audio still runs.
                if (round % 40 == 0) {
                    dispatch(instance.effect, effEditClose);
                    dispatch(instance.effect, effEditOpen, 0, 0, parent.handle());
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Editors are closed on the thread that opened them before it ends, so effClose below
        // finds none open.
        for (const Instance& instance : instances) dispatch(instance.effect, effEditClose);
    });

    // Each thread ends once the audio thread sets the flag, so the joins can come in any order.
    audio.join();
    automation.join();
    texts.join();
    interface.join();
    int withEditor = 0;
    for (const Instance& instance : instances) {
        if ((instance.effect->flags & effFlagsHasEditor) != 0) ++withEditor;
        PluginLibrary::close(instance.effect);
    }
    // Checked only with a display. If the window could not be made, the count stays 0 and differs
    // from withEditor whenever a plug-in has an editor.
    if (std::getenv("DISPLAY") != nullptr) {
        EXPECT_EQ(editorsOpened.load(), withEditor);
    }
}

// Two interface threads, each opening, idling and closing the editor of its
// own instance of one library, so the library's shared pictures are taken
// and let go from both at once.
TEST(ThreadSafety, EditorsOfOneLibraryOnTwoInterfaceThreads) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display (script/test-hardening runs this under Xvfb)";
    constexpr int kSessions = 40;
    for (const std::string& name : hardening::pluginNames()) {
        SCOPED_TRACE(name);
        PluginLibrary library(hardening::pluginDirectory(), name);
        ASSERT_TRUE(library.ok()) << library.error();
        // Two instances of one library, so both editors share what the library holds for open
        // editors.
        std::array<AEffect*, 2> effects{library.create(), library.create()};
        ASSERT_NE(effects[0], nullptr);
        ASSERT_NE(effects[1], nullptr);
        // Each thread adds only to its own element, and both are read here only after both joins.
        std::array<int, 2> opened{};
        auto interfaceThread = [&](std::size_t which) {
            // Each thread has its own ParentWindow and so its own display connection.
            hardening::ParentWindow parent;
            if (!parent.ok()) return;
            AEffect* effect = effects[which];
            for (int session = 0; session < kSessions; ++session) {
                // effEditOpen answers 1 on success, so opened reaches kSessions when every open
                // succeeds.
                opened[which] += static_cast<int>(dispatch(effect, effEditOpen, 0, 0, parent.handle()));
                for (int idle = 0; idle < 3; ++idle) {  // the first paint comes with one of them
                    dispatch(effect, effEditIdle);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                dispatch(effect, effEditClose);
            }
        };
        std::thread one(interfaceThread, 0);
        std::thread other(interfaceThread, 1);
        one.join();
        other.join();
        // Counts are checked only when the first instance reports an editor.
        if ((effects[0]->flags & effFlagsHasEditor) != 0) {
            EXPECT_EQ(opened[0], kSessions);
            EXPECT_EQ(opened[1], kSessions);
        }
        for (AEffect* effect : effects) PluginLibrary::close(effect);
    }
}

}  // namespace
