// The editor panel as a host drives it through the effect's record: size
// before opening, layout for 5, 7 and 9 parameters at each scale, values in
// both directions, opening and closing in every order, missing resources,
// and the scale a host or the system gives, sane or not, before or while open.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "panel/editor_panel.h"
#include "panel/panel_layout.h"
#include "tests/support/allocation_counter.h"
#include "tests/toolkit/editor_fixture.h"

namespace {

using namespace editor_testing;
using vst2::IntPtr;

template <int N>
struct PanelOf {
    StoringEffect<N> effect;
    panel::EditorPanel* panel = new panel::EditorPanel(effect);  // the effect owns it

    IntPtr dispatch(std::int32_t opcode, IntPtr value = 0, void* ptr = nullptr) {
        return effect.dispatcher(opcode, 0, value, ptr, 0.0f);
    }
    // The scale as hosts send it.
    IntPtr setScale(float factor) {
        return effect.dispatcher(vst2::effVendorSpecific, vst2::kScaleVendorIndex, vst2::kSetContentScaleFactor,
                                 nullptr, factor);
    }
    toolkit::Size size() {
        ERect* rect = nullptr;
        dispatch(vst2::effEditGetRect, 0, &rect);
        return rect != nullptr ? toolkit::Size{rect->right - rect->left, rect->bottom - rect->top} : toolkit::Size{};
    }
    ScriptedWindow* openPainted(void* parent) {
        EXPECT_EQ(dispatch(vst2::effEditOpen, 0, parent), 1);
        ScriptedWindow* window = toolkit::scripted::newestWindow();
        if (window != nullptr) window->paint();
        return window;
    }
};

using EditorPanelTest = ScriptedTest;

template <int N>
void expectLayout(std::int32_t pictureWidth) {
    SCOPED_TRACE(N);
    installPictures(pictureWidth);
    PanelOf<N> editor;
    EXPECT_EQ(editor.effect.getRecord()->flags & vst2::effFlagsHasEditor, vst2::effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(editor.dispatch(vst2::effEditGetRect, 0, &rect), 1);  // before any open
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 271);
    EXPECT_EQ(rect->right, pictureWidth);

    int hostWindow = 0;
    editor.openPainted(&hostWindow);
    const toolkit::EditorWindow* window = editor.panel->getWindow();
    ASSERT_EQ(window->getWidgets().size(), 2u * N);
    for (std::int32_t i = 0; i < N; ++i) {
        // Sliders first, then read-outs, in parameter order.
        EXPECT_EQ(window->getWidgets()[static_cast<std::size_t>(i)], editor.panel->getSlider(i));
        EXPECT_EQ(editor.panel->getSlider(i)->getSize(), Rect(18 + 34 * i, 10, 34 + 34 * i, 170));
        EXPECT_EQ(editor.panel->getSlider(i)->getTag(), i);
        EXPECT_EQ(editor.panel->getReadout(i)->getSize(), Rect(10 + 34 * i, 184, 40 + 34 * i, 198));
    }
    EXPECT_LT(editor.panel->getReadout(N - 1)->getSize().right, pictureWidth);
}

TEST_F(EditorPanelTest, SizeAndLayoutFollowThePicturesForEveryParameterCount) {
    expectLayout<5>(193);
    expectLayout<7>(256);
    expectLayout<9>(321);
}

// The screen rectangle of the pixels of `screen` inside `area` that show `pixel`.
Rect boundsOf(const SoftwareRaster& screen, const Rect& area, std::uint32_t pixel) {
    Rect found{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        for (std::int32_t x = area.left; x < area.right; ++x) {
            if (screen.pixel(x, y) != pixel) continue;
            found = Rect{std::min(found.left, x), std::min(found.top, y), std::max(found.right, x + 1),
                         std::max(found.bottom, y + 1)};
        }
    }
    return found;
}

// At every scale the editor is its layout with each layout pixel covering
// its block of screen pixels: the size, each handle at its value's rows and
// each read-out's outline.
template <int N>
void expectScaledLayout(std::int32_t pictureWidth, std::int32_t percent) {
    SCOPED_TRACE(::testing::Message() << N << " parameters at " << percent << " %");
    namespace layout = panel::layout;
    installPictures(pictureWidth);
    const toolkit::Scale scale(percent);
    PanelOf<N> editor;
    for (std::int32_t i = 0; i < N; ++i) editor.effect.setParameter(i, static_cast<float>(i) / (N - 1));
    EXPECT_EQ(editor.setScale(static_cast<float>(percent) / 100.0f), 1);
    const toolkit::Size size = scale.toScreen(toolkit::Size{pictureWidth, 271});
    EXPECT_EQ(editor.size(), size);
    int hostWindow = 0;
    const ScriptedWindow* window = editor.openPainted(&hostWindow);
    ASSERT_EQ(window->screen().width(), size.width);
    ASSERT_EQ(window->screen().height(), size.height);
    for (std::int32_t i = 0; i < N; ++i) {
        const Rect track = scale.toScreen(layout::sliderArea(i));
        const std::int32_t top = editor.panel->getSlider(i)->getHandleTop();  // in layout pixels
        const Rect handle{track.left, track.top, track.right, scale.toScreen(layout::readoutArea(i).top)};
        EXPECT_EQ(boundsOf(window->screen(), handle, kHandlePixel),
                  scale.toScreen(Rect{layout::sliderArea(i).left + 1, top, layout::sliderArea(i).left + 15, top + 12}))
            << i;
        // The outline covers the read-out's right and bottom edges too.
        const Rect readout = layout::readoutArea(i);
        EXPECT_EQ(boundsOf(window->screen(),
                           scale.toScreen(Rect{readout.left - 2, readout.top - 2, readout.right + 3, readout.bottom + 3}),
                           toolkit::colors::blue.pixel()),
                  scale.toScreen(Rect{readout.left, readout.top, readout.right + 1, readout.bottom + 1}))
            << i;
    }
}

TEST_F(EditorPanelTest, AtEveryScaleTheLayoutCoversTheScaledPixels) {
    for (const std::int32_t percent : {100, 150, 200, 300}) {
        expectScaledLayout<5>(193, percent);
        expectScaledLayout<7>(256, percent);
        expectScaledLayout<9>(321, percent);
    }
}

// Whatever float a host sends, the editor draws between 100 % and 400 %.
TEST_F(EditorPanelTest, AnyScaleAHostSendsGivesASaneEditor) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const std::pair<float, std::int32_t> cases[] = {{0.0f, 100},       {-2.0f, 100}, {kNaN, 100}, {kInfinity, 100},
                                                    {-kInfinity, 100}, {0.5f, 100},  {1000.0f, 400}, {1e30f, 400},
                                                    {1.25f, 125},      {3.5f, 350}};
    for (const auto& [factor, percent] : cases) {
        SCOPED_TRACE(factor);
        PanelOf<5> editor;
        editor.setScale(factor);
        const toolkit::Size expected = toolkit::Scale(percent).toScreen(toolkit::Size{193, 271});
        EXPECT_EQ(editor.size(), expected);
        const ScriptedWindow* window = editor.openPainted(hostWindow());
        EXPECT_EQ(window->screen().width(), expected.width);
        EXPECT_EQ(window->screen().height(), expected.height);
        editor.dispatch(vst2::effEditClose);
    }
    PanelOf<5> editor;
    EXPECT_EQ(editor.effect.dispatcher(vst2::effVendorSpecific, 0x12345678, vst2::kSetContentScaleFactor, nullptr, 2.0f), 0)
        << "another vendor's call";
    EXPECT_EQ(editor.size(), (toolkit::Size{193, 271}));
    char canDo[] = "supportsViewDpiScaling";
    EXPECT_EQ(editor.effect.dispatcher(vst2::effCanDo, 0, 0, canDo, 0.0f), 1);
}

// A scale that changes while the editor is open redraws it at the new size
// and asks the host for that size; during a press it waits for the press to
// end. Changing it at every idle leaves nothing behind.
TEST_F(EditorPanelTest, AScaleChangedWhileOpenResizesTheEditor) {
    PanelOf<5> editor;
    ScriptedWindow* window = editor.openPainted(hostWindow());
    hostLog = HostLog{};
    editor.setScale(2.0f);
    EXPECT_EQ(hostLog.sizeRequests, (std::vector<std::pair<std::int32_t, std::int32_t>>{{386, 542}}));
    EXPECT_EQ(editor.size(), (toolkit::Size{386, 542}));
    EXPECT_EQ(window->screen().width(), 386);
    EXPECT_EQ(boundsOf(window->screen(), Rect{0, 0, 386, 542}, kHandlePixel).bottom, 2 * (157 + 12));

    // A host that rescales from its idle call during a drag.
    hostLog = HostLog{};
    ScriptedPlatform::instance().millisecondsPerPoll = 60;
    hostLog.duringIdle = [](AEffect* effect) {
        effect->dispatcher(effect, vst2::effVendorSpecific, vst2::kScaleVendorIndex, vst2::kSetContentScaleFactor,
                           nullptr, 1.5f);
    };
    window->press({{{50, 330}, toolkit::buttons::left}, {{50, 300}, toolkit::buttons::left},
                   {{50, 280}, toolkit::buttons::left}});
    EXPECT_GT(hostLog.automations.size(), 0u);
    EXPECT_TRUE(hostLog.sizeRequests.empty()) << "not during the press";
    hostLog.duringIdle = nullptr;
    editor.dispatch(vst2::effEditIdle);
    EXPECT_EQ(hostLog.sizeRequests, (std::vector<std::pair<std::int32_t, std::int32_t>>{{290, 407}}));
    EXPECT_EQ(window->screen().width(), 290);

    editor.dispatch(vst2::effEditClose);
    editor.openPainted(hostWindow());
    editor.dispatch(vst2::effEditClose);
    const std::size_t live = testing_support::liveAllocations();
    window = editor.openPainted(hostWindow());
    for (int idle = 0; idle < 60; ++idle) {
        editor.setScale(idle % 3 == 0 ? 4.0f : idle % 3 == 1 ? 1.0f : 2.5f);
        editor.dispatch(vst2::effEditIdle);
    }
    EXPECT_EQ(window->screen().width(), 193 * 5 / 2 + 1);  // 482.5 rounds up
    editor.dispatch(vst2::effEditClose);
    EXPECT_EQ(testing_support::liveAllocations(), live);
}

// The system's scale is asked for only when an editor is about to show, and
// the host's scale wins over it from then on.
TEST_F(EditorPanelTest, TheSystemsScaleAppliesUntilTheHostGivesOne) {
    ScriptedPlatform::instance().systemScale = 1.5;
    std::vector<std::unique_ptr<PanelOf<5>>> editors;
    for (int i = 0; i < 100; ++i) editors.push_back(std::make_unique<PanelOf<5>>());
    EXPECT_EQ(ScriptedPlatform::instance().scaleLookups, 0);
    PanelOf<5>& editor = *editors.back();
    EXPECT_EQ(editor.size(), (toolkit::Size{290, 407}));
    ScriptedWindow* window = editor.openPainted(hostWindow());
    EXPECT_EQ(window->screen().width(), 290);
    hostLog = HostLog{};
    window->changeScale(2.0);  // the window moved to another monitor
    EXPECT_EQ(window->screen().width(), 386);
    EXPECT_EQ(hostLog.sizeRequests.size(), 1u);

    editor.setScale(1.0f);
    const int lookups = ScriptedPlatform::instance().scaleLookups;
    window->changeScale(3.0);
    EXPECT_EQ(window->screen().width(), 193) << "the host's scale stays";
    editor.dispatch(vst2::effEditClose);
    editor.openPainted(hostWindow());
    EXPECT_EQ(editor.size(), (toolkit::Size{193, 271}));
    EXPECT_EQ(ScriptedPlatform::instance().scaleLookups, lookups);
}

// Opening at a system scale other than the one the host was told about asks
// the host for the editor's size.
TEST_F(EditorPanelTest, AnOpenAtAnotherScaleThanAnsweredAsksForTheNewSize) {
    PanelOf<5> editor;
    EXPECT_EQ(editor.size(), (toolkit::Size{193, 271}));
    ScriptedPlatform::instance().systemScale = 2.0;  // the host's window is on another screen
    editor.openPainted(hostWindow());
    EXPECT_EQ(hostLog.sizeRequests, (std::vector<std::pair<std::int32_t, std::int32_t>>{{386, 542}}));
}

TEST_F(EditorPanelTest, HostValuesReachTheScreenAtTheNextIdle) {
    PanelOf<5> editor;
    editor.effect.setParameter(1, 1.0f);  // closed: shown only by the next open
    ScriptedWindow* window = editor.openPainted(hostWindow());
    EXPECT_EQ(rowsShowing(window->screen(), 19 + 34, kHandlePixel).first, 10);
    EXPECT_EQ(editor.panel->getReadout(1)->getOldValue(), 1.0f);

    editor.effect.setParameter(3, 0.25f);
    const std::int32_t column = 19 + 34 * 3;
    EXPECT_EQ(rowsShowing(window->screen(), column, kHandlePixel).first, 157);  // not before idle
    editor.dispatch(vst2::effEditIdle);
    EXPECT_EQ(rowsShowing(window->screen(), column, kHandlePixel), std::make_pair(120, 131));
    EXPECT_EQ(editor.panel->getReadout(3)->getOldValue(), 0.25f);

    editor.dispatch(vst2::effSetProgram, 4);
    editor.dispatch(vst2::effEditIdle);
    for (std::int32_t i = 0; i < 5; ++i) {
        const float value = editor.effect.getParameter(i);
        EXPECT_EQ(value, editor.effect.program(4).getValue(i));
        EXPECT_EQ(editor.panel->getSlider(i)->getOldValue(), value);
        EXPECT_EQ(editor.panel->getReadout(i)->getOldValue(), value);
    }
    const int shows = window->showCount();
    editor.dispatch(vst2::effEditIdle);
    EXPECT_EQ(window->showCount(), shows);  // nothing changed, nothing shown
}

TEST_F(EditorPanelTest, ParameterIndicesOutsideTheRangeAreIgnored) {
    PanelOf<5> editor;
    editor.openPainted(hostWindow());
    for (std::int32_t index : {-1, 5, 99, INT32_MIN}) {
        editor.effect.setParameter(index, 0.5f);
        editor.panel->setParameter(index, 0.5f);
    }
    editor.dispatch(vst2::effEditIdle);
    for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(editor.panel->getSlider(i)->getValue(), 0.0f);
}

TEST_F(EditorPanelTest, OpenCloseInEveryOrderCompletes) {
    PanelOf<5> editor;
    editor.dispatch(vst2::effEditClose);  // never opened
    editor.openPainted(hostWindow());
    editor.dispatch(vst2::effEditClose);
    editor.dispatch(vst2::effEditClose);  // twice
    EXPECT_EQ(toolkit::scripted::newestWindow(), nullptr);

    editor.effect.setParameter(2, 0.75f);
    ScriptedWindow* window = editor.openPainted(hostWindow());  // again, with the current values
    EXPECT_EQ(rowsShowing(window->screen(), 19 + 68, kHandlePixel).first, 46);
    editor.openPainted(hostWindow());  // open without close: one window, not two
    EXPECT_EQ(ScriptedPlatform::instance().windows.size(), 1u);

    toolkit::scripted::newestWindow()->destroy();  // the host destroyed its window
    editor.dispatch(vst2::effEditIdle);
    editor.dispatch(vst2::effEditClose);
    EXPECT_EQ(editor.panel->getWindow(), nullptr);
}

TEST_F(EditorPanelTest, CloseWithTheEditorOpenClosesItFirst) {
    auto editor = std::make_unique<PanelOf<5>>();
    editor->openPainted(hostWindow());
    // As the record's entry does for effClose: the dispatcher, then the object goes.
    editor->dispatch(vst2::effClose);
    EXPECT_EQ(editor->panel->getWindow(), nullptr);
    EXPECT_TRUE(ScriptedPlatform::instance().windows.empty());
    editor.reset();
}

TEST_F(EditorPanelTest, DraggingASliderAutomatesItsParameter) {
    PanelOf<5> editor;
    ScriptedWindow* window = editor.openPainted(hostWindow());
    const std::int32_t column = 25 + 34 * 2;
    window->press({{{column, 160}, toolkit::buttons::left}, {{column, 150}, toolkit::buttons::left},
                   {{column, 140}, toolkit::buttons::left}});
    ASSERT_EQ(hostLog.automations.size(), 2u);
    for (const HostLog::Automation& automation : hostLog.automations) EXPECT_EQ(automation.index, 2);
    EXPECT_EQ(editor.effect.getParameter(2), hostLog.automations.back().value);
    EXPECT_EQ(editor.effect.program(0).getValue(2), hostLog.automations.back().value);
    // The slider is on screen at once; the read-out follows at the next idle.
    EXPECT_EQ(rowsShowing(window->screen(), column, kHandlePixel).first, 137);
    editor.dispatch(vst2::effEditIdle);
    EXPECT_EQ(editor.panel->getReadout(2)->getOldValue(), editor.effect.getParameter(2));

    hostLog = HostLog{};
    window->press({{{column + 8, 30}, toolkit::buttons::left | toolkit::buttons::alt}});
    ASSERT_EQ(hostLog.automations.size(), 1u);
    EXPECT_EQ(hostLog.automations[0].value, 0.5f);
}

// Some hosts run their own interface in audioMasterIdle, which the editor
// calls during a drag; a close from there waits until the press is handled.
TEST_F(EditorPanelTest, CloseFromTheHostsIdleDuringADragWaitsForThePressToEnd) {
    PanelOf<5> editor;
    ScriptedWindow* window = editor.openPainted(hostWindow());
    ScriptedPlatform::instance().millisecondsPerPoll = 20;
    hostLog.duringIdle = [](AEffect* effect) {
        effect->dispatcher(effect, vst2::effEditClose, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(effect->dispatcher(effect, vst2::effEditOpen, 0, 0, nullptr, 0.0f), 0);
    };
    const std::vector<PointerState> drag{{{25, 160}, toolkit::buttons::left},
                                         {{25, 150}, toolkit::buttons::left},
                                         {{25, 140}, toolkit::buttons::left},
                                         {{25, 130}, toolkit::buttons::left}};
    // A press that a window system delivers during effEditIdle: closed when it ends.
    window->queuePress(drag);
    editor.dispatch(vst2::effEditIdle);
    EXPECT_GT(hostLog.idles, 0);
    EXPECT_EQ(hostLog.automations.size(), 3u);
    EXPECT_EQ(editor.panel->getWindow(), nullptr);

    // A press the host's own message loop delivers: closed by the next idle.
    hostLog.duringIdle = nullptr;
    editor.effect.setParameter(0, 0.0f);  // the handle back at the bottom, where the drag starts
    window = editor.openPainted(hostWindow());
    hostLog.duringIdle = [](AEffect* effect) {
        effect->dispatcher(effect, vst2::effEditClose, 0, 0, nullptr, 0.0f);
    };
    const int idlesBefore = hostLog.idles;
    window->press(drag);
    EXPECT_GT(hostLog.idles, idlesBefore);
    ASSERT_NE(editor.panel->getWindow(), nullptr);
    hostLog.duringIdle = nullptr;
    editor.dispatch(vst2::effEditIdle);
    EXPECT_EQ(editor.panel->getWindow(), nullptr);
}

TEST_F(EditorPanelTest, MissingPicturesAndWindowsStillOpen) {
    struct Case {
        const char* name;
        bool pictures;
        bool windows;
        bool parent;
    };
    const Case cases[] = {
        {"no pictures", false, true, true},
        {"no window can be made", true, false, true},
        {"no host window", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPlatform();
        if (c.pictures) installPictures(193);
        ScriptedPlatform::instance().refuseWindows = !c.windows;
        PanelOf<5> editor;
        ERect* rect = nullptr;
        ASSERT_EQ(editor.dispatch(vst2::effEditGetRect, 0, &rect), 1);
        EXPECT_EQ(rect->right, c.pictures ? 193 : 0);
        EXPECT_EQ(editor.dispatch(vst2::effEditOpen, 0, c.parent ? hostWindow() : nullptr), 1);
        if (ScriptedWindow* window = toolkit::scripted::newestWindow()) {
            window->paint();
            window->press({{{25, 160}, toolkit::buttons::left}, {{25, 100}, toolkit::buttons::left}});
        }
        editor.effect.setParameter(0, 0.3f);
        editor.dispatch(vst2::effEditIdle);
        editor.dispatch(vst2::effEditClose);
    }
}

TEST_F(EditorPanelTest, OpeningAndClosingAThousandTimesLeavesNothingBehind) {
    installPictures(321);
    PanelOf<9> editor;
    editor.openPainted(hostWindow());  // the first open may make what lives until the end
    editor.dispatch(vst2::effEditClose);
    const std::size_t live = testing_support::liveAllocations();
    for (int i = 0; i < 1000; ++i) {
        editor.openPainted(hostWindow());
        editor.dispatch(vst2::effEditIdle);
        editor.dispatch(vst2::effEditClose);
    }
    EXPECT_EQ(testing_support::liveAllocations(), live);
    EXPECT_EQ(ScriptedPlatform::instance().windowsMade, 1001);
    EXPECT_TRUE(ScriptedPlatform::instance().windows.empty());
}

// An instance whose editor is closed holds only its effect's state: the
// editor's size comes from the background's header, and no picture is loaded.
TEST_F(EditorPanelTest, AThousandClosedEditorsLoadNoPicture) {
    const std::size_t loads = toolkit_stand_ins::pictureLoads();
    const std::size_t bytes = testing_support::liveBytes();
    std::vector<std::unique_ptr<PanelOf<5>>> editors;
    for (int i = 0; i < 1000; ++i) editors.push_back(std::make_unique<PanelOf<5>>());
    EXPECT_EQ(toolkit_stand_ins::pictureLoads(), loads);
    EXPECT_LT((testing_support::liveBytes() - bytes) / editors.size(), 4096u) << "bytes per instance";
    ERect* rect = nullptr;
    ASSERT_EQ(editors.back()->dispatch(vst2::effEditGetRect, 0, &rect), 1);
    EXPECT_EQ(rect->right, 193);
    EXPECT_EQ(rect->bottom, 271);
}

TEST_F(EditorPanelTest, OpenEditorsShareEachPictureAndTheLastCloseFreesThem) {
    PanelOf<5> first;
    PanelOf<5> second;
    int secondHostWindow = 0;
    // What a first open makes for good (the scripted window system's own lists).
    first.openPainted(hostWindow());
    second.openPainted(&secondHostWindow);
    first.dispatch(vst2::effEditClose);
    second.dispatch(vst2::effEditClose);
    const std::size_t live = testing_support::liveAllocations();
    const std::size_t loads = toolkit_stand_ins::pictureLoads();

    ScriptedWindow* firstWindow = first.openPainted(hostWindow());
    ScriptedWindow* secondWindow = second.openPainted(&secondHostWindow);
    EXPECT_EQ(toolkit_stand_ins::pictureLoads(), loads + 3) << "each picture loaded once";
    for (ScriptedWindow* window : {firstWindow, secondWindow}) {
        EXPECT_EQ(window->screen().pixel(5, 5), kBackgroundPixel);
        EXPECT_EQ(rowsShowing(window->screen(), 19, kHandlePixel), std::make_pair(157, 168));
    }

    first.dispatch(vst2::effEditClose);  // the other editor goes on drawing with them
    second.effect.setParameter(0, 1.0f);
    second.dispatch(vst2::effEditIdle);
    EXPECT_EQ(rowsShowing(secondWindow->screen(), 19, kHandlePixel), std::make_pair(10, 21));
    first.openPainted(hostWindow());
    EXPECT_EQ(toolkit_stand_ins::pictureLoads(), loads + 3);

    first.dispatch(vst2::effEditClose);
    second.dispatch(vst2::effEditClose);
    EXPECT_EQ(testing_support::liveAllocations(), live) << "the last close frees the pictures";
    first.openPainted(hostWindow());
    EXPECT_EQ(toolkit_stand_ins::pictureLoads(), loads + 6) << "and the next open loads them again";
}

TEST_F(EditorPanelTest, OpenThatRunsOutOfMemoryAnswersZeroAndLeavesNothing) {
    PanelOf<5> editor;
    const std::size_t live = testing_support::liveAllocations();
    for (std::size_t failing = 1;; ++failing) {
        testing_support::failAllocationAfter(failing);
        const IntPtr opened = editor.dispatch(vst2::effEditOpen, 0, hostWindow());
        testing_support::failAllocationAfter(0);
        editor.dispatch(vst2::effEditClose);
        EXPECT_EQ(testing_support::liveAllocations(), live) << "failing allocation " << failing;
        if (opened == 1) break;
        ASSERT_LT(failing, 200u);
    }
}

}  // namespace
