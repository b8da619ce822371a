// Tellimor's editor in a real host window under a private Xvfb: a drag with
// xdotool, the host's view of it, the picture, hostile windows, and 1000
// open/close cycles that must leave nothing behind.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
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

// The editor's reports as letters: 'b' a gesture's begin, 'a' a change, 'e' its end.
std::string gestures(const std::vector<host::AutomationEvent>& events) {
    std::string letters;
    for (const auto& event : events)
        letters += event.kind == host::EditKind::begin ? 'b' : event.kind == host::EditKind::end ? 'e' : 'a';
    return letters;
}

std::vector<host::AutomationEvent> changesOnly(const std::vector<host::AutomationEvent>& events) {
    std::vector<host::AutomationEvent> changes;
    for (const auto& event : events)
        if (event.kind == host::EditKind::automate) changes.push_back(event);
    return changes;
}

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

    // One gesture around the changes: begin, each change once, end.
    const std::string letters = gestures(plugin->automation());
    ASSERT_GE(letters.size(), 2u);
    std::string expectedLetters(letters.size(), 'a');
    expectedLetters.front() = 'b';
    expectedLetters.back() = 'e';
    EXPECT_EQ(letters, expectedLetters);
    for (const auto& event : plugin->automation()) EXPECT_EQ(event.index, 2);
    const auto events = changesOnly(plugin->automation());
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

// Three wheel notches over a slider are one gesture that ends once the wheel
// rests; a double-click on it puts back its value as loaded in one more.
TEST_F(TellimorEditor, AWheelBurstAndADoubleClickAreOneGestureEach) {
    std::string error;
    auto editor = EditorSession::open(*plugin, "Tellimor", error);
    ASSERT_TRUE(editor) << error;
    editor->waitUntilPainted();
    const std::string id = std::to_string(editor->windowId());
    const std::string x = std::to_string(sliderBox(1).left + 8);
    ASSERT_EQ(driveWhileIdling(*editor, {"mousemove", "--sync", "--window", id, x, "40", "click", "--repeat", "3",
                                         "--delay", "40", "4"}),
              0);
    editor->idleFor(600);  // the wheel rests
    EXPECT_EQ(gestures(plugin->automation()), "baaae");
    EXPECT_FLOAT_EQ(plugin->getParameter(1), 0.03f);

    const std::size_t before = plugin->automation().size();
    ASSERT_EQ(driveWhileIdling(*editor, {"click", "--repeat", "2", "--delay", "80", "1"}), 0);
    const std::vector<host::AutomationEvent> clicked(plugin->automation().begin() + static_cast<std::ptrdiff_t>(before),
                                                     plugin->automation().end());
    EXPECT_EQ(gestures(clicked), "bae");
    EXPECT_EQ(plugin->getParameter(1), 0.0f) << "Tellimor's value as loaded";
    for (const auto& event : plugin->automation()) EXPECT_EQ(event.index, 1);
}

// Runs a command to its end; answers its exit status, or -1.
int runToEnd(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `vsthost edit` prints each gesture's begin and end around the changes it
// brings, here on an editor it told to draw at 200 %, in each format.
class VstHostEdit : public testing::TestWithParam<const char*> {};

TEST_P(VstHostEdit, PrintsEachGestureAroundItsChanges) {
    const std::string output = ::testing::TempDir() + "vsthost-edit-" + std::to_string(getpid()) + ".txt";
    posix_spawn_file_actions_t redirect;
    posix_spawn_file_actions_init(&redirect);
    posix_spawn_file_actions_addopen(&redirect, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = {VSTHOST_PATH, "edit", "--scale", "2", GetParam()};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &redirect, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&redirect);
    // The editor's window: Tellimor at twice its size; slider 1's handle at the bottom.
    const int x = (sliderBox(1).left + 8) * 2;
    const int pressY = (kHandleTopAtZero + kHandleHeight / 2) * 2;
    const std::string script = "id=$(xdotool search --sync --name 'Tellimor \\(vsthost\\)' | head -1) && sleep 0.5 && "
                               "xdotool mousemove --window $id " + std::to_string(x) + " " + std::to_string(pressY) +
                               " mousedown 1 sleep 0.2 mousemove --window $id " + std::to_string(x) + " " +
                               std::to_string(pressY - 60) + " sleep 0.2 mousemove --window $id " + std::to_string(x) +
                               " " + std::to_string(pressY - 120) + " sleep 0.2 mouseup 1 sleep 0.5";
    EXPECT_EQ(runToEnd({"timeout", "30", "bash", "-c", script}), 0);
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream file(output);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (line.rfind("editing", 0) != 0) lines.push_back(line);
    std::remove(output.c_str());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "begin edit 1");
    EXPECT_EQ(lines.back(), "end edit 1");
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("automate 1 ", 0), 0u) << lines[i];
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, VstHostEdit, testing::Values(TELLIMOR_PATH, TELLIMOR_CLAP_PATH, TELLIMOR_VST3_PATH),
                         [](const testing::TestParamInfo<const char*>& path) {
                             const std::string name = path.param;
                             return name.substr(name.rfind('.') + 1);
                         });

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

// The bounds of the pixels of `picture` in [left, right) × [top, bottom) that are `pixel`.
Box boundsOf(const RgbPicture& picture, const Box& area, std::uint32_t pixel) {
    Box found{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, picture.height); ++y) {
        for (int x = std::max(area.left, 0); x < std::min(area.right, picture.width); ++x) {
            if (picture.at(x, y) != pixel) continue;
            found = {std::min(found.left, x), std::min(found.top, y), std::max(found.right, x + 1),
                     std::max(found.bottom, y + 1)};
        }
    }
    return found;
}

// Of the lettering pixels in `band` (those that are not the bay behind it),
// the share that only partly covers: edges. Drawn at a larger size, letters
// have relatively fewer edge pixels; blurred, many more.
double edgeShare(const RgbPicture& picture, const Box& band) {
    constexpr std::uint32_t kBay = 0x151619;
    constexpr std::uint32_t kCaption = 0xE2E4E8;
    int edges = 0, letters = 0;
    for (int y = band.top; y < band.bottom; ++y) {
        for (int x = band.left; x < band.right; ++x) {
            const std::uint32_t pixel = picture.at(x, y);
            if (pixel == kBay) continue;
            ++letters;
            edges += pixel != kCaption ? 1 : 0;
        }
    }
    return letters > 0 ? static_cast<double>(edges) / letters : 1.0;
}

// Every plug-in of the suite opens its editor in a host window and paints it,
// at 100 % and at the scale the host sends: the size, each read-out and each
// handle's grip line where the 100 % layout puts them, scaled (within a
// pixel); at 200 % drawn anew, not enlarged, with lettering as sharp.
TEST(EveryEditor, PaintsItsLayoutAtEveryScaleTheHostSends) {
    const struct {
        const char* name;
        int width;
        int parameters;
    } plugins[] = {{"Quorvane", 193, 5}, {"Tellimor", 193, 5},  {"Ambrelic", 321, 9}, {"Orvethil", 256, 7},
                   {"Pallimund", 193, 5}, {"Wendrake", 193, 5}, {"Hollistra", 193, 5}};
    constexpr std::uint32_t kReadoutBorder = 0x0000FF;
    constexpr std::uint32_t kGripHighlight = 0xEEF0F2;
    const auto scaled = [](int layout, double factor) { return static_cast<int>(std::floor(layout * factor + 0.5)); };
    for (const auto& expected : plugins) {
        RgbPicture atFull;
        for (const int percent : {100, 150, 200, 300}) {
            SCOPED_TRACE(::testing::Message() << expected.name << " at " << percent << " %");
            const double factor = percent / 100.0;
            std::string error;
            auto plugin = HostedPlugin::load(std::string(PLUGIN_DIR) + "/" + expected.name + ".so", error);
            ASSERT_TRUE(plugin) << error;
            char canDo[] = "supportsViewDpiScaling";
            EXPECT_EQ(plugin->dispatch(vst2::effCanDo, 0, 0, canDo), 1);
            EXPECT_EQ(plugin->dispatch(vst2::effVendorSpecific, vst2::kScaleVendorIndex, vst2::kSetContentScaleFactor,
                                       nullptr, static_cast<float>(factor)),
                      1);
            auto editor = EditorSession::open(*plugin, expected.name, error);
            ASSERT_TRUE(editor) << error;
            const RgbPicture picture = editor->waitUntilPainted();
            ASSERT_EQ(picture.width, scaled(expected.width, factor));
            ASSERT_EQ(picture.height, scaled(271, factor));
            if (percent == 100) atFull = picture;
            for (int i = 0; i < expected.parameters; ++i) {
                SCOPED_TRACE(i);
                const Box readout = readoutBox(i);
                const Box around{scaled(readout.left - 2, factor), scaled(readout.top - 2, factor),
                                 scaled(readout.right + 3, factor), scaled(readout.bottom + 3, factor)};
                const Box full = boundsOf(atFull, {readout.left - 2, readout.top - 2, readout.right + 3, readout.bottom + 3},
                                          kReadoutBorder);
                const Box shown = boundsOf(picture, around, kReadoutBorder);
                EXPECT_NEAR(shown.left, full.left * factor, 1.0);
                EXPECT_NEAR(shown.top, full.top * factor, 1.0);
                EXPECT_NEAR(shown.right, full.right * factor, 1.0);
                EXPECT_NEAR(shown.bottom, full.bottom * factor, 1.0);
                // The grip line's highlight, in the middle of the handle.
                const Box slider = sliderBox(i);
                const int middle = slider.left + 8;
                const Box grip = boundsOf(picture, {scaled(middle, factor), 0, scaled(middle, factor) + 1, picture.height},
                                          kGripHighlight);
                const Box gripAtFull = boundsOf(atFull, {middle, 0, middle + 1, atFull.height}, kGripHighlight);
                EXPECT_NEAR(grip.top, gripAtFull.top * factor, 1.0);
                EXPECT_NEAR(grip.bottom, gripAtFull.bottom * factor, 1.0);
            }
            if (percent != 200) continue;
            // Not the 100 % picture enlarged: the lettering is drawn at twice the size.
            std::size_t differing = 0;
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x) differing += picture.at(x, y) != atFull.at(x / 2, y / 2);
            EXPECT_GT(differing, picture.pixels.size() / 50) << "pixels unlike the 100 % picture doubled";
            const Box captions{8, 202, expected.width - 8, 213};
            EXPECT_LE(edgeShare(picture, {captions.left * 2, captions.top * 2, captions.right * 2, captions.bottom * 2}),
                      edgeShare(atFull, captions))
                << "the captions' letters are at least as sharp as at 100 %";
        }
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
