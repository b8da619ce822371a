// Nothing a plug-in makes outlives it: many instances made through `main` and
// closed with effClose, and many editor sessions, leave the process with the
// heap blocks and file descriptors it had. Under LeakSanitizer (the sanitizer
// build) anything allocated and lost outside operator new is reported too.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/hardening/parent_window.h"
#include "tests/hardening/plugin_library.h"
#include "tests/support/allocation_counter.h"

namespace {

using namespace vst2;
using hardening::PluginLibrary;

constexpr int kInstanceCycles = 10000;
constexpr int kEditorCycles = 1000;

class PluginLeaks : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(library.ok()) << library.error(); }
    PluginLibrary library{hardening::pluginDirectory(), GetParam()};
};

TEST_P(PluginLeaks, InstancesMadeAndClosedLeaveNothingBehind) {
    // One instance first, so what the library sets up once per process is in
    // place before counting.
    PluginLibrary::close(library.create());
    const int descriptors = hardening::openFileDescriptors();
    const std::size_t live = testing_support::liveAllocations();
    for (int cycle = 0; cycle < kInstanceCycles; ++cycle) {
        AEffect* effect = library.create();
        ASSERT_NE(effect, nullptr) << "cycle " << cycle;
        PluginLibrary::close(effect);
    }
    EXPECT_EQ(testing_support::liveAllocations(), live);
    EXPECT_EQ(hardening::openFileDescriptors(), descriptors);
}

TEST_P(PluginLeaks, EditorSessionsLeaveNothingBehind) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display (script/test-hardening runs this under Xvfb)";
    AEffect* effect = library.create();
    ASSERT_NE(effect, nullptr);
    if ((effect->flags & effFlagsHasEditor) == 0) {
        PluginLibrary::close(effect);
        GTEST_SKIP() << "this build has no editor";
    }
    hardening::ParentWindow parent;
    ASSERT_TRUE(parent.ok());
    auto session = [&] {
        ERect* rect = nullptr;
        effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f);
        const IntPtr opened = effect->dispatcher(effect, effEditOpen, 0, 0, parent.handle(), 0.0f);
        for (int idle = 0; idle < 3; ++idle) effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
        return opened;
    };
    ASSERT_EQ(session(), 1);
    const int descriptors = hardening::openFileDescriptors();
    const std::size_t live = testing_support::liveAllocations();
    for (int cycle = 0; cycle < kEditorCycles; ++cycle) ASSERT_EQ(session(), 1) << "cycle " << cycle;
    EXPECT_EQ(testing_support::liveAllocations(), live);
    EXPECT_EQ(hardening::openFileDescriptors(), descriptors);
    EXPECT_EQ(parent.childWindows(), 0);
    // effClose with the editor still open closes it too.
    ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, parent.handle(), 0.0f), 1);
    PluginLibrary::close(effect);
    EXPECT_EQ(hardening::openFileDescriptors(), descriptors);
    EXPECT_EQ(parent.childWindows(), 0);
}

// The pictures are loaded for the library's first open editor, shared by a
// second one and freed with the last: instances whose editors are closed hold
// none, and a second editor costs no picture memory of its own.
TEST_P(PluginLeaks, OpenEditorsShareTheirPicturesAndTheLastCloseFreesThem) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display (script/test-hardening runs this under Xvfb)";
    AEffect* first = library.create();
    AEffect* second = library.create();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    if ((first->flags & effFlagsHasEditor) == 0) {
        PluginLibrary::close(first);
        PluginLibrary::close(second);
        GTEST_SKIP() << "this build has no editor";
    }
    hardening::ParentWindow firstParent;
    hardening::ParentWindow secondParent;
    ASSERT_TRUE(firstParent.ok() && secondParent.ok());
    ERect* rect = nullptr;
    first->dispatcher(first, effEditGetRect, 0, 0, &rect, 0.0f);
    ASSERT_NE(rect, nullptr);
    const auto backgroundBytes = static_cast<std::size_t>(rect->right - rect->left) *
                                 static_cast<std::size_t>(rect->bottom - rect->top) * 4;
    auto open = [](AEffect* effect, const hardening::ParentWindow& parent) {
        const std::size_t before = testing_support::liveBytes();
        EXPECT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, parent.handle(), 0.0f), 1);
        return testing_support::liveBytes() - before;
    };
    auto close = [](AEffect* effect) { effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f); };
    // One session first, so what the process sets up once is in place.
    open(first, firstParent);
    close(first);

    const std::size_t closed = testing_support::liveBytes();
    const std::size_t firstEditor = open(first, firstParent);
    const std::size_t secondEditor = open(second, secondParent);
    EXPECT_GE(firstEditor, secondEditor + backgroundBytes)
        << "the first editor loads the pictures, the second shares them";
    close(first);
    close(second);
    EXPECT_EQ(testing_support::liveBytes(), closed) << "the last close frees them";
    PluginLibrary::close(first);
    PluginLibrary::close(second);
}

std::string pluginName(const ::testing::TestParamInfo<std::string>& plugin) { return plugin.param; }

INSTANTIATE_TEST_SUITE_P(EveryPlugin, PluginLeaks, ::testing::ValuesIn(hardening::pluginNames()), pluginName);

}  // namespace
