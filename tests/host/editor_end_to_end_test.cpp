// Tellimor's editor in a real host window under a private Xvfb: a drag with
// xdotool, the host's view of it, the picture, hostile windows, and 1000
// open/close cycles that must leave nothing behind.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/editor_session.h"
#include "host/hosted_plugin.h"
#include "tests/host/editor_drag.h"
#include "tests/host/xvfb_environment.h"

namespace {

using host::EditorSession;
using host::HostedPlugin;
using host::RgbPicture;

using testing_support::countHostError;
using testing_support::dragPath;
using testing_support::driveWhileIdling;
using testing_support::hostErrors;
using testing_support::openDescriptors;

// Window coordinates of the panel's layout for slider and read-out i.
struct Box {
    int left, top, right, bottom;  // right and bottom exclusive
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
Box sliderBox(int i) { return {18 + 34 * i, 10, 34 + 34 * i, 170}; }
Box readoutBox(int i) { return {10 + 34 * i, 184, 40 + 34 * i, 198}; }
constexpr int kHandleTopAtZero = 157;
constexpr int kHandleTopAtOne = 10;
constexpr int kHandleHeight = 12;

class TellimorEditor : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        plugin = HostedPlugin::load(TELLIMOR_PATH, error);
        ASSERT_TRUE(plugin) << error;
        if ((plugin->record().flags & vst2::effFlagsHasEditor) == 0) {
            GTEST_SKIP() << "Tellimor reports no editor (flags 0x" << std::hex << plugin->record().flags << ")";
        }
    }

    std::unique_ptr<HostedPlugin> plugin;
};

// Rows of column x where `after` differs from `before`.
std::vector<int> changedRows(const RgbPicture& before, const RgbPicture& after, int x) {
    std::vector<int> rows;
    for (int y = 0; y < before.height; ++y) {
        if (before.at(x, y) != after.at(x, y)) rows.push_back(y);
    }
    return rows;
}

TEST_F(TellimorEditor, DraggingSliderTwoAutomatesItAndMovesHandleAndReadout) {
    std::string error;
    auto editor = EditorSession::open(*plugin, "Tellimor", error);
    ASSERT_TRUE(editor) << error;
    XSetErrorHandler(countHostError);  // after the session's own handler
    hostErrors = 0;
    EXPECT_EQ(editor->width(), 193);
    EXPECT_EQ(editor->height(), 271);
    const RgbPicture before = editor->waitUntilPainted();
    ASSERT_EQ(before.width, 193);

    // Every parameter starts at 0: the handle's rows are 157..168; grab it in
    // its middle and drag up by 70 rows.
    const int x = sliderBox(2).left + 8;
    const int pressY = kHandleTopAtZero + kHandleHeight / 2;
    const int releaseY = pressY - 70;
    ASSERT_EQ(driveWhileIdling(*editor, dragPath(editor->windowId(), x, pressY, releaseY)), 0);

    const auto& events = plugin->automation();
    ASSERT_GE(events.size(), 3u) << "one automation per change of value";
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].index, 2) << i;
        if (i > 0) {
            EXPECT_NE(events[i].value, events[i - 1].value) << "a repeated value is no change";
        }
    }
    // The grip point stays under the pointer: the handle's top ends at release − 6.
    const float expected = 1.0f - static_cast<float>(releaseY - kHandleHeight / 2 - kHandleTopAtOne) /
                                      static_cast<float>(kHandleTopAtZero - kHandleTopAtOne);
    EXPECT_NEAR(plugin->getParameter(2), expected, 1.5f / 147.0f);
    EXPECT_EQ(plugin->getParameter(2), events.back().value);
    for (const int other : {0, 1, 3, 4}) EXPECT_EQ(plugin->getParameter(other), 0.0f) << other;

    const RgbPicture after = editor->waitUntilPainted();
    ASSERT_EQ(after.width, before.width);
    // Only slider 2 and read-out 2 changed.
    int changedInside = 0, changedOutside = 0;
    for (int y = 0; y < after.height; ++y) {
        for (int column = 0; column < after.width; ++column) {
            if (before.at(column, y) == after.at(column, y)) continue;
            (sliderBox(2).contains(column, y) || readoutBox(2).contains(column, y) ? changedInside : changedOutside)++;
        }
    }
    EXPECT_EQ(changedOutside, 0);
    int readoutChanges = 0;
    for (int y = readoutBox(2).top; y < readoutBox(2).bottom; ++y) {
        for (int column = readoutBox(2).left; column < readoutBox(2).right; ++column) {
            readoutChanges += before.at(column, y) != after.at(column, y) ? 1 : 0;
        }
    }
    EXPECT_GT(readoutChanges, 10) << "read-out 2 shows the new value";
    // The handle left rows 157..168 and now covers the rows around its new top.
    const std::vector<int> rows = changedRows(before, after, x);
    const int newTop = releaseY - kHandleHeight / 2;
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows.front(), newTop + 1);
    EXPECT_GE(rows.back(), kHandleTopAtZero + kHandleHeight - 2);
    editor.reset();
    EXPECT_EQ(hostErrors, 0);
}

// The host's side for the cycles: its connection and one mapped window.
struct HostWindow {
    Display* display = XOpenDisplay(nullptr);
    Window window = display != nullptr ? XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 193, 271,
                                                             0, 0, 0)
                                       : 0;
    HostWindow() {
        if (display == nullptr) return;
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~HostWindow() {
        if (display == nullptr) return;
        if (window != 0) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    void* handle() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)); }
    unsigned children() const {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned count = 0;
        XQueryTree(display, window, &root, &parent, &list, &count);
        if (list != nullptr) XFree(list);
        return count;
    }
};

// Answers how many windows the editor had made inside the host's while open.
unsigned openIdleClose(HostedPlugin& plugin, const HostWindow& host) {
    plugin.dispatch(vst2::effEditOpen, 0, 0, host.handle());
    plugin.dispatch(vst2::effEditIdle);
    plugin.dispatch(vst2::effEditIdle);
    const unsigned windows = host.children();
    plugin.dispatch(vst2::effEditClose);
    return windows;
}

TEST_F(TellimorEditor, ThousandOpenCloseCyclesLeaveNothingBehind) {
    HostWindow host;
    ASSERT_NE(host.display, nullptr);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(openIdleClose(*plugin, host), 1u);  // the allocator settles
    const int descriptors = openDescriptors();
    const std::size_t heap = mallinfo2().uordblks;
    for (int i = 0; i < 1000; ++i) openIdleClose(*plugin, host);
    EXPECT_EQ(openDescriptors(), descriptors) << "each editor's display connection is closed";
    EXPECT_EQ(host.children(), 0u) << "each editor's window is destroyed";
    const auto grown = static_cast<long long>(mallinfo2().uordblks) - static_cast<long long>(heap);
    EXPECT_LT(grown, 64 * 1024) << "heap grew by " << grown << " bytes over 1000 cycles";
}

TEST_F(TellimorEditor, HostileWindowsNeitherCrashNorStopTheAudio) {
    XSetErrorHandler(countHostError);
    hostErrors = 0;
    HostWindow destroyedLater;
    ASSERT_NE(destroyedLater.display, nullptr);
    const struct {
        const char* what;
        void* window;
        bool destroyWhileOpen;
    } cases[] = {{"no window", nullptr, false},
                 {"a bogus id", reinterpret_cast<void*>(std::uintptr_t{0x7FFFFF01}), false},
                 {"a window the host destroys while the editor is open", destroyedLater.handle(), true}};
    std::vector<float> input(256, 0.25f), left(256), right(256);
    float* inputs[] = {input.data()};
    float* outputs[] = {left.data(), right.data()};
    plugin->start(44100.0f, 256);
    for (const auto& c : cases) {
        plugin->dispatch(vst2::effEditOpen, 0, 0, c.window);
        if (c.destroyWhileOpen) {
            plugin->dispatch(vst2::effEditIdle);
            XDestroyWindow(destroyedLater.display, destroyedLater.window);
            XSync(destroyedLater.display, False);
        }
        plugin->dispatch(vst2::effEditIdle);
        plugin->record().processReplacing(&plugin->record(), inputs, outputs, 256);
        plugin->dispatch(vst2::effEditClose);
        plugin->dispatch(vst2::effEditClose);  // twice: nothing to close
        EXPECT_TRUE(std::isfinite(left[255]) && std::isfinite(right[255])) << c.what;
    }
    destroyedLater.window = 0;  // already gone
    XSync(destroyedLater.display, False);
    EXPECT_EQ(hostErrors, 0);
}

// Every plug-in of the suite opens its editor in a host window and paints it.
TEST(EveryEditor, OpensAndPaintsInAHostWindowAtItsSize) {
    const struct {
        const char* name;
        int width;
    } plugins[] = {{"Quorvane", 193}, {"Tellimor", 193},  {"Ambrelic", 321}, {"Orvethil", 256},
                   {"Pallimund", 193}, {"Wendrake", 193}, {"Hollistra", 193}};
    for (const auto& expected : plugins) {
        std::string error;
        auto plugin = HostedPlugin::load(std::string(PLUGIN_DIR) + "/" + expected.name + ".so", error);
        ASSERT_TRUE(plugin) << error;
        auto editor = EditorSession::open(*plugin, expected.name, error);
        ASSERT_TRUE(editor) << expected.name << ": " << error;
        const RgbPicture picture = editor->waitUntilPainted();
        EXPECT_EQ(picture.width, expected.width) << expected.name;
        EXPECT_EQ(picture.height, 271) << expected.name;
        const std::set<std::uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
        EXPECT_GT(colours.size(), 20u) << expected.name << " painted its picture";
    }
}

// What the host answers an editor: a larger window, an idle (which runs the
// host's idle hook), its capabilities, its level and its name.
TEST(HostAnswers, TheEditorsRequests) {
    std::string error;
    auto plugin = HostedPlugin::load(PLUGIN_ASKING_HOST_PATH, error);
    ASSERT_TRUE(plugin) << error;
    int hostIdles = 0;
    plugin->onHostIdle = [&hostIdles] { ++hostIdles; };
    auto editor = EditorSession::open(*plugin, "asking", error);
    ASSERT_TRUE(editor) << error;
    EXPECT_EQ(editor->width(), 120);
    editor->idleFor(100);
    EXPECT_EQ(editor->width(), 160);
    EXPECT_EQ(editor->height(), 90);
    const RgbPicture picture = editor->grab();
    EXPECT_EQ(picture.width, 160);
    EXPECT_EQ(picture.height, 90);
    EXPECT_EQ(hostIdles, 1);
    // size answer, idle answer, canDo "sizeWindow", canDo of the unknown, level (interface thread), vendor
    EXPECT_EQ(plugin->text(vst2::effGetParamDisplay, 0), "1 1 1 0 1 vsthost");
}

}  // namespace
