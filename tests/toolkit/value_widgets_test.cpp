// The slider and the read-out inside the editor panel's geometry: where the
// handle is drawn, how a press and a drag move the value (driven through the
// scripted window system), and when a read-out redraws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "panel/editor_panel.h"
#include "tests/toolkit/editor_fixture.h"
#include "toolkit/editor_window.h"
#include "toolkit/value_widgets.h"

namespace {

using namespace editor_testing;
using toolkit::buttons::alt;
using toolkit::buttons::control;
using toolkit::buttons::left;
using toolkit::buttons::right;
using toolkit::buttons::shift;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kRange = 147.0;  // handle rows between the two ends of the track

// The first slider of a five-parameter panel: window columns 18..34, handle
// columns 19..32, handle top at row 10 for value 1 and row 157 for value 0.
class SliderTest : public ScriptedTest {
public:
    void openPainted(float value) {
        effect.setParameter(0, value);
        ASSERT_EQ(panel->open(hostWindow()), 1);
        window = toolkit::scripted::newestWindow();
        ASSERT_NE(window, nullptr);
        window->paint();
    }
    float value() { return effect.getParameter(0); }

protected:
    void SetUp() override {
        ScriptedTest::SetUp();
        panel = new panel::EditorPanel(effect);  // the effect owns it; made after the pictures
    }

public:
    StoringEffect<5> effect;
    panel::EditorPanel* panel = nullptr;
    ScriptedWindow* window = nullptr;
};

struct HandleCase {
    float value;
    std::int32_t top;  // first window row of the handle
};

TEST_F(SliderTest, HandleStandsAtTheValuesRowAndStaysOnTheTrack) {
    const HandleCase cases[] = {
        {1.0f, 10}, {0.0f, 157}, {0.5f, 83}, {0.75f, 46}, {0.25f, 120},
        // Values a host may store although no slider makes them.
        {2.0f, 10}, {-1.0f, 157}, {kNaN, 157}, {1e30f, 10},
    };
    for (const HandleCase& c : cases) {
        SCOPED_TRACE(c.value);
        openPainted(c.value);
        for (std::int32_t column : {19, 32}) {
            EXPECT_EQ(rowsShowing(window->screen(), column, kHandlePixel),
                      std::make_pair(c.top, c.top + kHandleHeight - 1));
        }
        for (std::int32_t column : {18, 33}) {
            EXPECT_EQ(rowsShowing(window->screen(), column, kHandlePixel), std::make_pair(-1, -1));
        }
        panel->close();
    }
}

struct DragCase {
    const char* name;
    float start;
    std::vector<PointerState> path;  // the press, then one state per poll
    std::size_t reports;             // automations the host hears
    double final;
    bool takesHold = true;           // one begin/end edit pair around the automations
};

double fromRow(std::int32_t handleTop) { return 1.0 - (handleTop - 10) / kRange; }

TEST_F(SliderTest, PressesAndDragsMoveTheValueAsTheyShould) {
    const double snappedHalf = fromRow(83);  // 0.5 draws at row 83, a little above 0.5
    const DragCase cases[] = {
        {"press on the handle without moving snaps to its row", 0.5f, {{{25, 88}, left}}, 1, snappedHalf},
        {"147 rows up from the bottom end is 1, further stays 1", 0.0f,
         {{{25, 160}, left}, {{25, 13}, left}, {{25, 0}, left}, {{25, -40}, left}}, 1, 1.0},
        {"below the bottom end is 0", 0.5f, {{{25, 85}, left}, {{25, 200}, left}}, 2, 0.0},
        {"Shift from the press moves a tenth", 0.5f, {{{25, 88}, left | shift}, {{25, 74}, left | shift}}, 2,
         0.5 + (fromRow(83 - 14) - 0.5) / 10.0},
        {"Shift pressed during the drag fines from there on", 0.5f,
         {{{25, 88}, left}, {{25, 78}, left | shift}}, 2, snappedHalf + 10.0 / kRange / 10.0},
        {"Alt beside the handle resets to 0.5", 0.0f, {{{33, 40}, left | alt}}, 1, 0.5},
        {"Alt at 0.5 reports nothing", 0.5f, {{{25, 88}, left | alt}}, 0, 0.5},
        {"Control does nothing", 0.5f, {{{25, 88}, left | control}, {{25, 20}, left | control}}, 0, 0.5, false},
        {"a right press does nothing", 0.5f, {{{25, 88}, right}, {{25, 20}, right}}, 0, 0.5, false},
        {"two buttons do nothing", 0.5f, {{{25, 88}, left | right}}, 0, 0.5, false},
        {"beside the grab area does nothing", 0.5f, {{{33, 88}, left}, {{33, 20}, left}}, 0, 0.5, false},
        {"below the grab area does nothing", 0.5f, {{{25, 96}, left}, {{25, 20}, left}}, 0, 0.5, false},
        {"the grab area's top-left corner grips", 0.5f, {{{18, 83}, left}, {{18, 73}, left}}, 2, fromRow(73)},
        {"its bottom-right corner grips", 0.5f, {{{32, 95}, left}, {{32, 85}, left}}, 2, fromRow(73)},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        openPainted(c.start);
        hostLog = HostLog{};
        window->press(c.path);
        EXPECT_EQ(hostLog.automations.size(), c.reports);
        std::string gestures(c.reports, 'a');
        if (c.takesHold) gestures = 'b' + gestures + 'e';
        EXPECT_EQ(hostLog.gestures, gestures);
        EXPECT_FLOAT_EQ(value(), static_cast<float>(c.final));
        for (const HostLog::Automation& automation : hostLog.automations) EXPECT_EQ(automation.index, 0);
        if (!hostLog.automations.empty()) {
            EXPECT_EQ(hostLog.automations.back().value, value());
        }
        panel->close();
    }
}

TEST_F(SliderTest, EveryRowAPressLandsOnKeepsTheHandleWhereItWas) {
    for (std::int32_t top = 10; top <= 157; ++top) {
        openPainted(static_cast<float>(fromRow(top)));
        ASSERT_EQ(panel->getSlider(0)->getHandleTop(), top);
        window->press({{{25, top + 4}, left}});
        EXPECT_EQ(panel->getSlider(0)->getHandleTop(), top) << "pressed at handle top " << top;
        panel->close();
    }
}

TEST_F(SliderTest, DragReportsEachChangeOnceAndPumpsIdleEvery50Milliseconds) {
    openPainted(0.0f);
    hostLog = HostLog{};
    ScriptedPlatform::instance().millisecondsPerPoll = 10;
    std::vector<PointerState> path{{{25, 160}, left}};
    for (std::int32_t step = 1; step <= 30; ++step) {
        // Every other poll finds the pointer where it was; it rests from poll 28 on.
        path.push_back({{25, 160 - (std::min(step, 28) / 2) * 3}, left});
    }
    window->press(path);

    EXPECT_EQ(hostLog.automations.size(), 14u);
    for (std::size_t i = 1; i < hostLog.automations.size(); ++i) {
        EXPECT_GT(hostLog.automations[i].value, hostLog.automations[i - 1].value);
    }
    EXPECT_EQ(hostLog.idles, 6);  // 300 ms of polling
    // The read-out was redrawn by the idle during the drag, not after it.
    EXPECT_EQ(panel->getReadout(0)->getOldValue(), value());
}

// Wheel notches over a slider move it a hundredth each (Shift: a thousandth);
// a burst of them is one gesture, which ends when the wheel rests, when
// another gesture starts or when the editor closes.
TEST_F(SliderTest, EachBurstOfWheelNotchesIsOneGesture) {
    auto& clock = ScriptedPlatform::instance().clock;
    openPainted(0.5f);
    hostLog = HostLog{};
    EXPECT_TRUE(window->wheel({25, 40}, 1));
    clock += 100;
    EXPECT_TRUE(window->wheel({20, 150}, 2));
    clock += 100;
    panel->idle();  // resting 100 ms is no end yet
    EXPECT_TRUE(window->wheel({25, 40}, -1, shift));
    EXPECT_FLOAT_EQ(value(), 0.5f + 0.03f - 0.001f);
    clock += toolkit::EditorWindow::kWheelBurstEndMs;
    panel->idle();
    EXPECT_EQ(hostLog.gestures, "baaae");
    EXPECT_EQ(hostLog.automations.back().value, value());
    panel->close();

    struct Case {
        const char* name;
        void (*then)(SliderTest&);
        const char* gestures;  // after one notch on slider 0
    };
    const Case cases[] = {
        {"the wheel rests", [](SliderTest& t) { ScriptedPlatform::instance().clock += 300; t.panel->idle(); }, "bae"},
        {"a press elsewhere", [](SliderTest& t) { t.window->press({{{5, 5}, left}}); }, "bae"},
        {"notches over another slider", [](SliderTest& t) { t.window->wheel({60, 40}, 1); }, "baeba"},
        {"a double-click", [](SliderTest& t) { t.window->doubleClick({{{33, 40}, left}}); }, "baebae"},
        {"the editor closes", [](SliderTest& t) { t.panel->close(); }, "bae"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openPainted(0.5f);
        hostLog = HostLog{};
        window->wheel({25, 40}, 1);
        c.then(*this);
        EXPECT_EQ(hostLog.gestures, c.gestures);
        panel->close();
    }

    // At the end of the range the notches are used up without a gesture; off
    // the sliders they are left to the host.
    openPainted(1.0f);
    hostLog = HostLog{};
    EXPECT_TRUE(window->wheel({25, 40}, 3));
    EXPECT_FALSE(window->wheel({5, 5}, 3));
    EXPECT_EQ(hostLog.gestures, "");
    EXPECT_EQ(value(), 1.0f);
}

// A double-click anywhere on a slider puts back the value as loaded, in one
// gesture; with Alt it is the Alt-press (0.5); off the sliders nothing.
TEST_F(SliderTest, DoubleClickPutsBackTheValueAsLoaded) {
    effect.load(0, 0.25f);
    struct Case {
        const char* name;
        float start;
        PointerState click;
        float final;
        const char* gestures;
    };
    const Case cases[] = {
        {"beside the handle", 0.8f, {{33, 40}, left}, 0.25f, "bae"},
        {"on the track's foot", 0.0f, {{20, 169}, left}, 0.25f, "bae"},
        {"already there", 0.25f, {{33, 40}, left}, 0.25f, "be"},
        {"with Alt", 0.8f, {{33, 40}, left | alt}, 0.5f, "bae"},
        {"off the sliders", 0.8f, {{5, 5}, left}, 0.8f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openPainted(c.start);
        hostLog = HostLog{};
        window->doubleClick({c.click});
        EXPECT_FLOAT_EQ(value(), c.final);
        EXPECT_EQ(hostLog.gestures, c.gestures);
        panel->close();
    }
}

TEST_F(SliderTest, PumpIdleRunsAtMostOncePer50Milliseconds) {
    openPainted(0.0f);
    hostLog = HostLog{};
    auto& clock = ScriptedPlatform::instance().clock;
    for (std::uint32_t now : {10u, 50u, 60u, 99u, 100u, 180u}) {
        clock = now;
        panel->pumpIdle();
    }
    EXPECT_EQ(hostLog.idles, 3);  // at 50, 100 and 180
    clock = 0xFFFFFFF0u;  // the counter wraps: 16 ms later, then 64 ms later
    panel->pumpIdle();
    clock = 0x00u;
    panel->pumpIdle();
    clock = 0x30u;
    panel->pumpIdle();
    EXPECT_EQ(hostLog.idles, 5);
}

TEST(ReadoutText, ShowsTwoDecimals) {
    const std::pair<float, const char*> cases[] = {{0.0f, "0.00"}, {0.5f, "0.50"}, {1.0f, "1.00"}, {0.257f, "0.26"}};
    toolkit::ReadoutWidget readout(Rect(10, 184, 40, 198), nullptr, 1);
    for (const auto& [value, text] : cases) {
        char shown[toolkit::ReadoutWidget::kTextSize];
        readout.formatText(value, shown);
        EXPECT_STREQ(shown, text);
    }
    readout.setTextConverter([](float, char* text) { std::snprintf(text, 8, "%s", "dB"); });
    char shown[toolkit::ReadoutWidget::kTextSize];
    readout.formatText(0.5f, shown);
    EXPECT_STREQ(shown, "dB");
}

TEST_F(SliderTest, ReadoutRedrawsOnAnyValueOrColourChange) {
    openPainted(0.5f);
    toolkit::ReadoutWidget& readout = *panel->getReadout(0);
    struct Step {
        const char* name;
        void (*change)(toolkit::ReadoutWidget&);
        bool redraws;
    };
    const Step steps[] = {
        {"nothing changed", [](toolkit::ReadoutWidget&) {}, false},
        {"same text, other value", [](toolkit::ReadoutWidget& r) { r.setValue(0.501f); }, true},
        {"same colour, other fourth byte",
         [](toolkit::ReadoutWidget& r) { r.setForeColor({255, 255, 255, 9}); }, false},
        {"new text colour", [](toolkit::ReadoutWidget& r) { r.setForeColor(toolkit::colors::red); }, true},
        {"new border colour", [](toolkit::ReadoutWidget& r) { r.setBorderColor(toolkit::colors::green); }, true},
        {"same font", [](toolkit::ReadoutWidget& r) { r.setFontId(4); }, false},
        {"new font", [](toolkit::ReadoutWidget& r) { r.setFontId(2); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int shows = window->showCount();
        step.change(readout);
        panel->idle();
        EXPECT_EQ(window->showCount() - shows, step.redraws ? 1 : 0);
    }
    // The new border colour is on screen, below the text of the panel's font.
    readout.setFontId(4);
    panel->idle();
    EXPECT_EQ(window->screen().pixel(25, 198), toolkit::colors::green.pixel());
}

}  // namespace
