// The editor as the VST 3 and CLAP adapters drive it, through the effect
// instance, over Pallimund (whose values as loaded are not all 0) on the
// scripted window system: the host's scale before and while the editor is
// open, the size the editor then asks for, and each drag, burst of wheel
// notches and double-click reaching the adapter as one gesture.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "effects/pallimund/pallimund_effect.h"
#include "formats/effect_instance.h"
#include "tests/toolkit/editor_fixture.h"
#include "toolkit/editor_window.h"

namespace {

using editor_testing::ScriptedPlatform;
using editor_testing::ScriptedTest;
using formats::EffectInstance;
using toolkit::buttons::left;

// What an adapter hears of its editor, as letters: 'b' a gesture's begin,
// 'a' a change, 'e' its end; and the sizes it is asked to give the editor.
struct AdapterLog final : formats::EditorEvents {
    std::string gestures;
    std::vector<std::int32_t> indices;
    std::vector<std::pair<std::int32_t, std::int32_t>> resizes;
    void gestureBegan(std::int32_t index) override { note('b', index); }
    void gestureEnded(std::int32_t index) override { note('e', index); }
    void parameterEdited(std::int32_t index, float) override { note('a', index); }
    bool editorResized(std::int32_t width, std::int32_t height) override {
        resizes.emplace_back(width, height);
        return true;
    }
    void note(char letter, std::int32_t index) {
        gestures += letter;
        indices.push_back(index);
    }
};

using EditorThroughInstance = ScriptedTest;

TEST_F(EditorThroughInstance, TakesTheHostsScaleBeforeAndWhileOpen) {
    AdapterLog log;
    auto instance = EffectInstance::create(&log);
    ASSERT_NE(instance, nullptr);
    const auto size = [&] {
        std::pair<std::int32_t, std::int32_t> answered{};
        instance->editorSize(answered.first, answered.second);
        return answered;
    };
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, std::pair<std::int32_t, std::int32_t>> beforeOpen[] = {
        {2.0, {386, 542}}, {kNaN, {193, 271}}, {1e300, {772, 1084}}, {-1.0, {193, 271}}, {1.5, {290, 407}}};
    for (const auto& [factor, expected] : beforeOpen) {
        instance->setEditorScale(factor);
        EXPECT_EQ(size(), expected) << factor;
    }
    ASSERT_TRUE(instance->openEditor(hostWindow()));
    auto* window = toolkit::scripted::newestWindow();
    EXPECT_EQ(window->screen().width(), 290);
    EXPECT_TRUE(log.resizes.empty()) << "opened at the size it answered";
    instance->setEditorScale(3.0);
    EXPECT_EQ(log.resizes, (std::vector<std::pair<std::int32_t, std::int32_t>>{{579, 813}}));
    EXPECT_EQ(size(), (std::pair<std::int32_t, std::int32_t>{579, 813}));
    EXPECT_EQ(window->screen().width(), 579);
}

TEST_F(EditorThroughInstance, EachDragWheelBurstAndDoubleClickIsOneGesture) {
    AdapterLog log;
    auto instance = EffectInstance::create(&log);
    ASSERT_NE(instance, nullptr);
    instance->setEditorScale(2.0);
    ASSERT_TRUE(instance->openEditor(hostWindow()));
    auto* window = toolkit::scripted::newestWindow();
    window->paint();
    // Slider 0 starts at 0: its handle's rows 157 .. 168, at 200 % twice that.
    window->press({{{50, 326}, left}, {{50, 300}, left}, {{50, 280}, left}});
    EXPECT_EQ(log.gestures, "baae");
    log = AdapterLog{};
    window->wheel({120, 60}, 1);  // slider 1, twice
    window->wheel({120, 60}, 1);
    ScriptedPlatform::instance().clock += toolkit::EditorWindow::kWheelBurstEndMs;
    instance->idleEditor();
    EXPECT_EQ(log.gestures, "baae");
    EXPECT_EQ(log.indices, (std::vector<std::int32_t>(4, 1)));
    instance->setParameter(pallimund::kFreq, 0.9f);  // the host moves Freq (0.5 as loaded)
    instance->idleEditor();
    log = AdapterLog{};
    window->doubleClick({{{188, 60}, left}});  // slider 2
    EXPECT_EQ(log.gestures, "bae");
    EXPECT_EQ(instance->parameter(pallimund::kFreq), pallimund::kInitialFreq);
}

}  // namespace
