// The CLAP editors as a Linux CLAP host shows them, on a private Xvfb: vsthost's
// CLAP host side embeds each in a window of the host's own through the gui
// extension and runs its timer and its X connection from the host's loop.
// The picture is the VST 2 editor's, a drag reaches the host as a gesture,
// the host's changes show at the next timer tick, and closing leaves no
// window, descriptor or memory behind, a thousand times over.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/clap_plugin.h"
#include "host/editor_session.h"
#include "resources/plugin_faces.h"
#include "tests/host/editor_drag.h"
#include "tests/host/xvfb_environment.h"
#include "tests/support/allocation_counter.h"

namespace {

using host::EditorSession;
using host::RgbPicture;

std::unique_ptr<host::Plugin> loaded(const std::string& path, int program) {
    std::string error;
    auto plugin = host::loadPlugin(path, error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin && program >= 0) plugin->dispatch(vst2::effSetProgram, 0, program);
    return plugin;
}

std::string clapPath(const std::string& name) { return std::string(CLAP_DIRECTORY) + "/" + name + ".clap"; }
std::string vst2Path(const std::string& name) { return std::string(PLUGIN_DIRECTORY) + "/" + name + ".so"; }

// The windows inside `window`.
std::vector<Window> childrenOf(std::uintptr_t window) {
    Display* display = XOpenDisplay(nullptr);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    if (display != nullptr && XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        found.assign(children, children + count);
        if (children != nullptr) XFree(children);
    }
    if (display != nullptr) XCloseDisplay(display);
    return found;
}

// VST 2's scale message, which vsthost's CLAP side hands on as the gui's set_scale.
vst2::IntPtr tellScale(host::Plugin& plugin, float scale) {
    return plugin.dispatch(vst2::effVendorSpecific, vst2::kScaleVendorIndex, vst2::kSetContentScaleFactor, nullptr,
                           scale);
}

RgbPicture vst2Picture(const std::string& name, int program, const std::vector<std::pair<int, float>>& values = {},
                       float scale = 1.0f) {
    auto plugin = loaded(vst2Path(name), program);
    for (const auto& [index, value] : values) plugin->setParameter(index, value);
    if (scale != 1.0f) tellScale(*plugin, scale);
    std::string error;
    auto editor = EditorSession::open(*plugin, name, error);
    EXPECT_NE(editor, nullptr) << error;
    return editor ? editor->waitUntilPainted() : RgbPicture{};
}

class ClapEditor : public testing::TestWithParam<std::string> {};

TEST_P(ClapEditor, EmbedsInTheHostWindowShowingTheVst2EditorsPictureAndLeavesNoWindow) {
    const std::string& name = GetParam();
    const RgbPicture expected = vst2Picture(name, 1);
    auto plugin = loaded(clapPath(name), 1);
    ASSERT_NE(plugin, nullptr);
    std::string error;
    auto editor = EditorSession::open(*plugin, name, error);
    ASSERT_NE(editor, nullptr) << error;
    const std::vector<Window> children = childrenOf(editor->windowId());
    ASSERT_EQ(children.size(), 1u) << "the editor's own window inside the host's";
    Display* display = XOpenDisplay(nullptr);
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(display, children[0], &attributes), 0);
    XCloseDisplay(display);
    EXPECT_EQ(attributes.width, resources::findPluginFace(name)->backgroundWidth);
    EXPECT_EQ(attributes.height, resources::faces::kBackgroundHeight);
    EXPECT_EQ(attributes.map_state, IsViewable);
    const RgbPicture shown = editor->waitUntilPainted();
    EXPECT_TRUE(shown == expected) << "pixels differ from the VST 2 editor's";

    plugin->dispatch(vst2::effEditClose);  // the gui's destroy
    EXPECT_TRUE(childrenOf(editor->windowId()).empty());
}

INSTANTIATE_TEST_SUITE_P(EveryPlugin, ClapEditor, testing::Values("Quorvane", "Tellimor", "Ambrelic", "Orvethil",
                                                                  "Pallimund", "Wendrake", "Hollistra"),
                         [](const testing::TestParamInfo<std::string>& plugin) { return plugin.param; });

struct Gesture {
    char kind;  // 'b'egin, 'v'alue, 'e'nd
    std::int32_t index;
    float value;
};

// The host's view of a drag of Tellimor's second slider: a gesture begin,
// the values, the end. While the host processes, they come with the next
// block; while it does not, the editor asks for a flush and they come with it.
TEST(ClapEditorGestures, ADragGivesGestureBeginValuesAndGestureEnd) {
    for (const bool processing : {true, false}) {
        SCOPED_TRACE(processing ? "while processing" : "while not processing");
        std::string error;
        auto plugin = host::ClapPlugin::load(clapPath("Tellimor"), error);
        ASSERT_NE(plugin, nullptr) << error;
        std::vector<Gesture> heard;
        host::ClapHost& clap = plugin->clapHost();
        clap.actions.gesture = [&](std::int32_t index, bool begins) { heard.push_back({begins ? 'b' : 'e', index, 0.0f}); };
        clap.actions.automate = [&](std::int32_t index, float value) { heard.push_back({'v', index, value}); };
        if (processing) plugin->start(44100.0f, 512);
        auto editor = EditorSession::open(*plugin, "Tellimor", error);
        ASSERT_NE(editor, nullptr) << error;
        editor->waitUntilPainted();
        // From the handle of slider 1 at value 0 upwards.
        ASSERT_EQ(testing_support::driveWhileIdling(*editor, testing_support::dragPath(editor->windowId(), 60, 163, 93)),
                  0);
        if (processing) {
            EXPECT_TRUE(heard.empty()) << "a processing host hears of it with its next block";
            std::vector<float> input(64), left(64), right(64);
            float* inputs[] = {input.data()};
            float* outputs[] = {left.data(), right.data()};
            plugin->record().processReplacing(&plugin->record(), inputs, outputs, 64);
        }
        ASSERT_GE(heard.size(), 3u);
        EXPECT_EQ(heard.front().kind, 'b');
        EXPECT_EQ(heard.back().kind, 'e');
        for (std::size_t i = 1; i + 1 < heard.size(); ++i) EXPECT_EQ(heard[i].kind, 'v') << i;
        for (const Gesture& gesture : heard) EXPECT_EQ(gesture.index, 1);
        EXPECT_GT(heard[heard.size() - 2].value, 0.3f);
        EXPECT_EQ(plugin->getParameter(1), heard[heard.size() - 2].value);
    }
}

// A burst of wheel notches and a double-click reach the host as one gesture
// each: begin, the values, end (through flushes: the host is not processing).
TEST(ClapEditorGestures, AWheelBurstAndADoubleClickAreOneGestureEach) {
    std::string error;
    auto plugin = host::ClapPlugin::load(clapPath("Tellimor"), error);
    ASSERT_NE(plugin, nullptr) << error;
    std::string kinds;
    std::vector<std::int32_t> indices;
    host::ClapHost& clap = plugin->clapHost();
    clap.actions.gesture = [&](std::int32_t index, bool begins) {
        kinds += begins ? 'b' : 'e';
        indices.push_back(index);
    };
    clap.actions.automate = [&](std::int32_t index, float) {
        kinds += 'v';
        indices.push_back(index);
    };
    auto editor = EditorSession::open(*plugin, "Tellimor", error);
    ASSERT_NE(editor, nullptr) << error;
    editor->waitUntilPainted();
    const std::string id = std::to_string(editor->windowId());
    // Three notches up over slider 1, then a rest longer than a burst.
    ASSERT_EQ(testing_support::driveWhileIdling(*editor, {"mousemove", "--sync", "--window", id, "60", "40", "click",
                                                          "--repeat", "3", "--delay", "30", "4", "sleep", "0.6"}),
              0);
    EXPECT_EQ(kinds, "bvvve");
    kinds.clear();
    ASSERT_EQ(testing_support::driveWhileIdling(*editor, {"click", "--repeat", "2", "--delay", "80", "1"}), 0);
    EXPECT_EQ(kinds, "bve");
    EXPECT_EQ(plugin->getParameter(1), 0.0f) << "Tellimor's value as loaded";
    for (const std::int32_t index : indices) EXPECT_EQ(index, 1);
}

// The host's scale through the gui's set_scale: before the gui shows it sets
// the size and the picture (the VST 2 editor's at the same scale); while it
// shows, the editor asks the host to resize it. Any scale gives 100 %..400 %.
TEST(ClapEditorScale, FollowsTheHostsScale) {
    const RgbPicture expected = vst2Picture("Tellimor", 1, {}, 2.0f);
    auto plugin = loaded(clapPath("Tellimor"), 1);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(tellScale(*plugin, 2.0f), 1);
    std::string error;
    auto editor = EditorSession::open(*plugin, "Tellimor", error);
    ASSERT_NE(editor, nullptr) << error;
    EXPECT_TRUE(editor->waitUntilPainted() == expected) << "pixels differ from the VST 2 editor's at 200 %";
    const auto editorWindowSize = [&] {
        editor->idleFor(100);
        const std::vector<Window> children = childrenOf(editor->windowId());
        Display* display = XOpenDisplay(nullptr);
        XWindowAttributes attributes{};
        if (children.size() == 1) XGetWindowAttributes(display, children[0], &attributes);
        XCloseDisplay(display);
        return std::pair<int, int>{attributes.width, attributes.height};
    };
    EXPECT_EQ(editorWindowSize(), (std::pair<int, int>{386, 542}));
    const std::pair<float, std::pair<int, int>> whileOpen[] = {{1.5f, {290, 407}},
                                                               {std::numeric_limits<float>::quiet_NaN(), {193, 271}},
                                                               {-3.0f, {193, 271}},
                                                               {1000.0f, {772, 1084}}};
    for (const auto& [scale, size] : whileOpen) {
        EXPECT_EQ(tellScale(*plugin, scale), 1) << scale;
        EXPECT_EQ(editorWindowSize(), size) << scale;
        ERect* rect = nullptr;
        ASSERT_EQ(plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect), 1);
        EXPECT_EQ((std::pair<int, int>(rect->right - rect->left, rect->bottom - rect->top)), size) << scale;
    }
}

// A value the host sets shows at the editor's next timer tick.
TEST(ClapEditorGestures, TheHostsChangesShowAtTheNextTimerTick) {
    const RgbPicture expected = vst2Picture("Ambrelic", 1, {{3, 0.8f}});
    auto plugin = loaded(clapPath("Ambrelic"), 1);
    std::string error;
    auto editor = EditorSession::open(*plugin, "Ambrelic", error);
    ASSERT_NE(editor, nullptr) << error;
    const RgbPicture before = editor->waitUntilPainted();
    plugin->setParameter(3, 0.8f);
    editor->idleFor(100);  // a few ticks of the 30 ms timer
    const RgbPicture after = editor->grab();
    EXPECT_FALSE(after == before);
    EXPECT_TRUE(after == expected);
}

// A thousand editor sessions in one host window leave the memory, the
// descriptors and the host window's children as they were.
TEST(ClapEditorLeaks, AThousandSessionsLeaveNothingBehind) {
    auto plugin = loaded(clapPath("Tellimor"), -1);
    ASSERT_NE(plugin, nullptr);
    std::string error;
    auto editor = EditorSession::open(*plugin, "Tellimor", error);
    ASSERT_NE(editor, nullptr) << error;
    const auto window = reinterpret_cast<void*>(editor->windowId());
    const auto session = [&] {
        ERect* rect = nullptr;
        plugin->dispatch(vst2::effEditClose);
        plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect);
        const vst2::IntPtr opened = plugin->dispatch(vst2::effEditOpen, 0, 0, window);
        for (int idle = 0; idle < 3; ++idle) plugin->dispatch(vst2::effEditIdle);
        plugin->dispatch(vst2::effEditClose);
        return opened;
    };
    ASSERT_EQ(session(), 1);
    const int descriptors = testing_support::openDescriptors();
    const std::size_t live = testing_support::liveAllocations();
    for (int cycle = 0; cycle < 1000; ++cycle) ASSERT_EQ(session(), 1) << "cycle " << cycle;
    EXPECT_EQ(testing_support::liveAllocations(), live);
    EXPECT_EQ(testing_support::openDescriptors(), descriptors);
    EXPECT_TRUE(childrenOf(editor->windowId()).empty());
}

}  // namespace
