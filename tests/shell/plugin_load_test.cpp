// Loads every plug-in library of the suite the way a host does: open the
// library, call its exported `main`, drive the record.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "tests/support/allocation_counter.h"
#include "vst2/aeffect.h"

namespace {

using namespace vst2;

// The identity one library's record is checked against. Only uniqueId, numParams and editorWidth
// vary by library; program count, channel counts, flags and editor height are checked as equal for
// all of them.
struct PluginFacts {
    const char* name;
    std::int32_t uniqueId;
    std::int32_t numParams;
    std::int16_t editorWidth;  // the editor is 271 pixels high in every plug-in
};

// Every library of the suite with the identity its record must carry.
const PluginFacts kPlugins[] = {
    {"Quorvane", 0x4B713031, 5, 193},
    {"Tellimor", 0x4B713032, 5, 193},
    {"Ambrelic", 0x4B713033, 9, 321},
    {"Orvethil", 0x4B713034, 7, 256},
    {"Pallimund", 0x4B713035, 5, 193},
    {"Wendrake", 0x4B713036, 5, 193},
    {"Hollistra", 0x4B713037, 5, 193},
};

// Lets gtest name a failing parameter by its library instead of dumping the struct's bytes.
void PrintTo(const PluginFacts& facts, std::ostream* out) { *out << facts.name; }

// Set by a test to make testHost refuse the version query; SetUp clears it so one test's setting
// does not reach the next.
bool hostIsTooOld = false;

// The host callback handed to `main`. It answers audioMasterVersion with 2400, or with 0 while
// hostIsTooOld is set, and every other opcode with 0.
IntPtr VST2_CALLBACK testHost(AEffect*, std::int32_t opcode, std::int32_t, IntPtr, void*, float) {
    if (opcode == audioMasterVersion) return hostIsTooOld ? 0 : 2400;
    return 0;
}

class PluginLibrary : public ::testing::TestWithParam<PluginFacts> {
protected:
    // Opens PLUGIN_DIRECTORY/<name>.so. RTLD_NOW makes an unresolved symbol fail here instead of
    // mid-test, and RTLD_LOCAL keeps the libraries' symbols apart. Each ASSERT ends the test
    // before `entry` can be called through a null pointer.
    void SetUp() override {
        hostIsTooOld = false;
        const std::string path = std::string(PLUGIN_DIRECTORY) + "/" + GetParam().name + ".so";
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        entry = reinterpret_cast<VstPluginMainProc>(dlsym(handle, "main"));
        ASSERT_NE(entry, nullptr);
    }
    // handle stays null when dlopen failed, so only an opened library is closed. The tests close
    // each effect with effClose before this point, so no record outlives its code.
    void TearDown() override {
        if (handle != nullptr) dlclose(handle);
    }

    // The tests expect 1 back and do not touch the record afterwards.
    static IntPtr close(AEffect* effect) {
        return effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }

    void* handle = nullptr;
    VstPluginMainProc entry = nullptr;
};

TEST_P(PluginLibrary, RecordCarriesThePluginsIdentity) {
    // The record's fields beyond the per-library identity are checked as fixed values, zeros or
    // nulls.
    AEffect* effect = entry(testHost);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, 0x56737450);
    EXPECT_EQ(effect->numPrograms, 5);
    EXPECT_EQ(effect->numParams, GetParam().numParams);
    EXPECT_EQ(effect->numInputs, 1);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->flags, 0x1D);  // editor, VU, mono, replacing
    EXPECT_EQ(effect->initialDelay, 0);
    EXPECT_EQ(effect->ioRatio, 1.0f);
    EXPECT_EQ(effect->version, 1);
    EXPECT_EQ(effect->uniqueID, GetParam().uniqueId);
    EXPECT_EQ(effect->resvd1, 0);
    EXPECT_EQ(effect->resvd2, 0);
    EXPECT_EQ(effect->realQualities, 0);
    EXPECT_EQ(effect->offQualities, 0);
    EXPECT_EQ(effect->user, nullptr);
    EXPECT_EQ(effect->processDoubleReplacing, nullptr);
    // Each byte of the reserved future array has to be zero.
    for (char byte : effect->future) EXPECT_EQ(byte, 0);
    EXPECT_NE(effect->dispatcher, nullptr);
    EXPECT_NE(effect->process, nullptr);
    EXPECT_NE(effect->processReplacing, nullptr);
    EXPECT_NE(effect->setParameter, nullptr);
    EXPECT_NE(effect->getParameter, nullptr);
    EXPECT_EQ(close(effect), 1);
}

TEST_P(PluginLibrary, TwoInstancesAreIndependent) {
    AEffect* first = entry(testHost);
    AEffect* second = entry(testHost);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Distinct records could still share one object. Comparing object pointers, and then a
    // parameter value, shows that the state is per instance.
    EXPECT_NE(first->object, second->object);
    first->setParameter(first, 0, 0.75f);
    EXPECT_EQ(first->getParameter(first, 0), 0.75f);
    // Setting parameter 0 on first must not change second's value.
    EXPECT_NE(second->getParameter(second, 0), 0.75f);
    EXPECT_EQ(close(first), 1);
    EXPECT_EQ(close(second), 1);
}

TEST_P(PluginLibrary, TooOldAHostGetsNoPlugin) {
    // A host that reports too old a version, or no host at all, gets null. The unchanged total
    // count, which includes allocations already freed, shows that main refused before allocating
    // anything.
    hostIsTooOld = true;
    const std::size_t before = testing_support::allocationCount();
    EXPECT_EQ(entry(testHost), nullptr);
    EXPECT_EQ(entry(nullptr), nullptr);
    EXPECT_EQ(testing_support::allocationCount(), before);
}

// Every allocation that construction makes is failed in turn: `main` then
// answers null and leaves nothing behind.
TEST_P(PluginLibrary, OutOfMemoryDuringConstructionLeavesNothingBehind) {
    // The live-allocation baseline that every failed construction has to return to.
    const std::size_t live = testing_support::liveAllocations();
    // failing = 1 fails the first allocation, 2 the second, and so on, until construction needs
    // fewer allocations than that. For example, a constructor making 3 allocations returns null at
    // 1, 2 and 3 and a record at 4.
    for (std::size_t failing = 1;; ++failing) {
        testing_support::failAllocationAfter(failing);
        AEffect* effect = entry(testHost);
        // Disarmed straight after main so the checks and effClose's own allocations cannot be
        // failed.
        testing_support::failAllocationAfter(0);
        if (effect != nullptr) {
            // A success on the very first round would mean main allocated nothing, so no failure
            // path was exercised.
            EXPECT_GT(failing, 1u);
            EXPECT_EQ(close(effect), 1);
            break;
        }
        EXPECT_EQ(testing_support::liveAllocations(), live) << "failing allocation " << failing;
        // Bounds the loop in case construction never succeeds.
        ASSERT_LT(failing, 1000u);
    }
    EXPECT_EQ(testing_support::liveAllocations(), live);
}

TEST_P(PluginLibrary, HostStylesOfDrivingTheRecordWork) {
    AEffect* effect = entry(testHost);
    ASSERT_NE(effect, nullptr);
    // Seen in real hosts: category, rate and block size before effOpen,
    // suspend without resume, silence right after resume, changing and empty
    // block sizes.
    EXPECT_EQ(effect->dispatcher(effect, effGetPlugCategory, 0, 0, nullptr, 0.0f), 0);
    // Rate and block size arrive before effOpen, and the suspend below comes before any resume.
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, 256, nullptr, 0.0f);
    // effMainsChanged with 0 suspends and with 1 resumes.
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    effect->dispatcher(effect, effSetProgram, 0, 1, nullptr, 0.0f);
    // Sized to 8192, the largest block in the loop below, and silent input right after resume.
    std::vector<float> input(8192, 0.0f), left(8192), right(8192);
    float* inputs[] = {input.data()};
    float* outputs[] = {left.data(), right.data()};
#if defined(__SSE__)
    // Records the SSE control/status register (rounding and flush-to-zero modes) as the host has
    // it. Processing has to leave it unchanged, which the check after the loop verifies.
    const unsigned hostMode = _mm_getcsr();
#endif
    // Changing sizes, including the odd 100 and the empty 0 and single 1. Both the replacing and
    // the accumulating entry points run for each size.
    for (std::int32_t frames : {256, 1024, 8192, 100, 0, 1}) {
        effect->processReplacing(effect, inputs, outputs, frames);
        effect->process(effect, inputs, outputs, frames);
    }
#if defined(__SSE__)
    EXPECT_EQ(_mm_getcsr(), hostMode);
#endif
    // Suspends again before the close.
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(close(effect), 1);
}

TEST_P(PluginLibrary, EditorSizeIsKnownBeforeItOpens) {
    AEffect* effect = entry(testHost);
    ASSERT_NE(effect, nullptr);
    ERect* rect = nullptr;
    // effEditGetRect writes a pointer to the plug-in's rectangle into rect and returns 1, before
    // the editor has been opened.
    ASSERT_EQ(effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 271);
    EXPECT_EQ(rect->right, GetParam().editorWidth);
    EXPECT_EQ(close(effect), 1);
}

// Without a window the host's process can use (none, or an id that names
// nothing), the editor requests complete, the effect keeps processing, and
// effClose with the editor still open closes it first.
TEST_P(PluginLibrary, EditorRequestsWithoutAUsableWindowComplete) {
    AEffect* effect = entry(testHost);
    ASSERT_NE(effect, nullptr);
    std::vector<float> input(64, 0.5f), left(64), right(64);
    float* inputs[] = {input.data()};
    float* outputs[] = {left.data(), right.data()};
    // Closing an editor that was never opened has to be harmless.
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);  // never opened
    // A null parent and a made-up id that names no window.
    for (void* parent : {static_cast<void*>(nullptr), reinterpret_cast<void*>(IntPtr{0x7FFFFFF1})}) {
        EXPECT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, parent, 0.0f), 1);
        // Parameter changes, idling and processing all have to keep working while the editor is
        // open without a window.
        effect->setParameter(effect, 0, 0.25f);
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
        effect->processReplacing(effect, inputs, outputs, 64);
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
        // A second close in a row has to be harmless too.
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    }
    // Left open on purpose, so effClose has to close the editor first.
    EXPECT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(close(effect), 1);
}

// Names each instance after its library, giving names like
// Suite/PluginLibrary.TwoInstancesAreIndependent/Quorvane.
INSTANTIATE_TEST_SUITE_P(Suite, PluginLibrary, ::testing::ValuesIn(kPlugins),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
