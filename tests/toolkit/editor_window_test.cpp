// The editor window's widget list: which widget a press reaches, the order
// of drawing, the first-paint rule of the idle refresh, what reaches the
// screen, and a window the system destroys under the editor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/toolkit/editor_fixture.h"
#include "toolkit/editor_base.h"
#include "toolkit/editor_window.h"
#include "toolkit/paint_context.h"
#include "toolkit/resource_bitmap.h"

namespace {

using namespace editor_testing;
using toolkit::buttons::left;
using toolkit::buttons::right;

// A widget that fills its area with its colour and records what reaches it.
class RecordingWidget : public toolkit::Widget {
public:
    // Keeps a reference to the fixture's journal, not a copy, so each event appears there
    // directly.
    RecordingWidget(const Rect& area, std::uint32_t pixel, std::vector<std::string>& journal, std::string name)
        : Widget(area), colour(toolkit::Color::fromPixel(pixel)), log(journal), label(std::move(name)) {}
    // Logging destruction lets a test see which widgets the window deletes when it closes.
    ~RecordingWidget() override { log.push_back(label + " destroyed"); }

    // Fills and strokes the area in the same colour, so the whole area, outline included, shows
    // one pixel value on screen.
    void draw(toolkit::PaintContext& context) override {
        context.setFillColor(colour);
        context.fillInterior(size);
        context.setStrokeColor(colour);
        context.strokeRect(size);
    }
    void mouseDown(toolkit::PaintContext&, Point where) override {
        log.push_back(label + " pressed at " + std::to_string(where.h) + "," + std::to_string(where.v));
    }
    // Draws only when changed is set, then clears the flag and reports the drawn area to the
    // owning window. A test learns whether refresh ran by checking whether changed is still set.
    void refresh(toolkit::PaintContext& context) override {
        if (!changed) return;
        changed = false;
        draw(context);
        getOwner()->noteDrawn(context, size);
    }
    void dropFocus() override { log.push_back(label + " lost focus"); }

    bool changed = false;

private:
    toolkit::Color colour;
    std::vector<std::string>& log;
    std::string label;
};

// An editor whose window is 100 × 80 and starts empty.
class BareEditor : public toolkit::WindowedEditor {
public:
    using WindowedEditor::WindowedEditor;
    // Opens the base editor first, then creates the 100 × 80 window with this editor as its owner.
    std::int32_t open(void* parent) override {
        WindowedEditor::open(parent);
        window = std::make_unique<toolkit::EditorWindow>(Rect(0, 0, 100, 80), parent, this);
        return 1;
    }
    // Resetting the window deletes it along with the widgets still listed in it.
    void close() override { window.reset(); }
};

class EditorWindowTest : public ScriptedTest {
protected:
    // Two overlapping widgets: A (10,10)-(40,40), then B (30,30)-(60,60) on top.
    void SetUp() override {
        ScriptedTest::SetUp();
        editor.open(hostWindow());
        editorWindow = editor.getWindow();
        // The scripted window that editor.open just created.
        window = toolkit::scripted::newestWindow();
        a = add(Rect(10, 10, 40, 40), 0x0000AA, "A");
        b = add(Rect(30, 30, 60, 60), 0x00BB00, "B");
    }
    RecordingWidget* add(const Rect& area, std::uint32_t pixel, const char* name) {
        // Once added, the window owns the widget and deletes it when the editor closes.
        auto* widget = new RecordingWidget(area, pixel, journal, name);
        EXPECT_TRUE(editorWindow->addWidget(widget));
        return widget;
    }
    std::vector<std::string> pressAt(Point where, std::int32_t held = left) {
        journal.clear();
        // Clears the journal first, so the result holds only what this one press caused.
        window->press({{where, held}});
        return journal;
    }

    std::vector<std::string> journal;  // outlives the widgets that write to it
    StoringEffect<5> effect;
    BareEditor& editor = *new BareEditor(effect);  // the effect owns it
    toolkit::EditorWindow* editorWindow = nullptr;
    ScriptedWindow* window = nullptr;
    RecordingWidget* a = nullptr;
    RecordingWidget* b = nullptr;
};

using Journal = std::vector<std::string>;

TEST_F(EditorWindowTest, PressReachesTheTopmostWidgetUnderItEdgesIncluded) {
    // A covers 10..40 and B 30..60 on both axes, edges included. (40,40) lies in both, so B, added
    // later, receives it. Points one pixel past B's or A's edges reach nothing.
    const std::pair<Point, Journal> cases[] = {
        {{10, 10}, {"A pressed at 10,10"}},
        {{35, 35}, {"B pressed at 35,35"}},  // both: the later one
        {{40, 40}, {"B pressed at 40,40"}},
        {{60, 60}, {"B pressed at 60,60"}},  // right and bottom edges belong to the widget
        {{61, 60}, {}},
        {{60, 61}, {}},
        {{9, 20}, {}},
        {{20, 45}, {}},
    };
    for (const auto& [where, expected] : cases) EXPECT_EQ(pressAt(where), expected);
    // A press with the right button is delivered the same way.
    EXPECT_EQ(pressAt({20, 20}, right), Journal{"A pressed at 20,20"});
}

TEST_F(EditorWindowTest, ModalWidgetTakesEveryPressAndFocusIsDroppedOutside) {
    editorWindow->setFocusWidget(a);
    EXPECT_EQ(pressAt({20, 20}), Journal{"A pressed at 20,20"});
    // A press outside the focused widget first takes focus away from it, then reaches the widget
    // under the point.
    EXPECT_EQ(pressAt({50, 50}), (Journal{"A lost focus", "B pressed at 50,50"}));
    EXPECT_EQ(editorWindow->getFocusWidget(), nullptr);

    EXPECT_TRUE(editorWindow->setModalWidget(a));
    // Only one modal widget at a time: B is refused while A holds the role.
    EXPECT_FALSE(editorWindow->setModalWidget(b));
    EXPECT_EQ(pressAt({35, 35}), Journal{"A pressed at 35,35"});
    // (50,50) lies only in B, but modal A does not contain it, so the press reaches nothing.
    EXPECT_EQ(pressAt({50, 50}), Journal{});
    EXPECT_TRUE(editorWindow->setModalWidget(nullptr));
    EXPECT_EQ(pressAt({35, 35}), Journal{"B pressed at 35,35"});
}

TEST_F(EditorWindowTest, RemovingKeepsTheOrderAndLeavesTheWidgetAlive) {
    RecordingWidget* c = add(Rect(0, 0, 5, 5), 0xCC0000, "C");
    EXPECT_TRUE(editorWindow->removeWidget(b));
    EXPECT_EQ(editorWindow->getWidgets(), (std::vector<toolkit::Widget*>{a, c}));
    // Removing a widget that is not listed still returns true and leaves the list unchanged.
    EXPECT_TRUE(editorWindow->removeWidget(b));  // not listed: nothing changes
    EXPECT_EQ(editorWindow->getWidgets().size(), 2u);
    // The removed widget keeps its owner pointer and is not deleted, so the test deletes it
    // itself.
    EXPECT_EQ(b->getOwner(), editorWindow);
    delete b;
    journal.clear();
    // Close deletes only A and C, in list order.
    editor.close();
    EXPECT_EQ(journal, (Journal{"A destroyed", "C destroyed"}));
    EXPECT_EQ(toolkit::scripted::newestWindow(), nullptr);
}

TEST_F(EditorWindowTest, PaintDrawsBackgroundThenWidgetsInOrderAndShowsAll) {
    // The shared bitmap for picture 128 is 193 wide, as installPictures sets it, so it covers the
    // whole 100-wide window.
    auto* background = toolkit::ResourceBitmap::shared(128);
    editorWindow->setBackground(background);
    background->release();  // the window keeps its own reference
    window->paint();
    EXPECT_EQ(window->lastShownArea(), Rect(0, 0, 100, 80));
    EXPECT_EQ(window->screen().pixel(5, 5), kBackgroundPixel);
    EXPECT_EQ(window->screen().pixel(20, 20), 0x0000AAu);
    EXPECT_EQ(window->screen().pixel(35, 35), 0x00BB00u);  // B over A
    // The far corner lies outside both widgets, so it shows the background.
    EXPECT_EQ(window->screen().pixel(99, 79), kBackgroundPixel);
}

TEST_F(EditorWindowTest, IdleDrawsChangesOnlyAfterTheFirstPaintAndOnlyWhatChanged) {
    a->changed = true;
    // Before the first paint, idle draws nothing and leaves the flag set.
    editor.idle();
    EXPECT_EQ(window->showCount(), 0);  // not painted yet: nothing drawn
    EXPECT_TRUE(a->changed);

    window->paint();
    const int shows = window->showCount();
    editor.idle();
    EXPECT_EQ(window->showCount(), shows + 1);
    // After the first paint, idle shows only A's area. The shown area ends one pixel past the
    // widget's right and bottom edges.
    EXPECT_EQ(window->lastShownArea(), Rect(10, 10, 41, 41));  // A alone, edges included
    editor.idle();
    EXPECT_EQ(window->showCount(), shows + 1);  // nothing changed: nothing shown
}

TEST_F(EditorWindowTest, QueuedEventsArriveAtIdle) {
    // The paint stays queued until idle dispatches it.
    window->queuePaint();
    EXPECT_TRUE(editorWindow->isFirstPaintPending());
    editor.idle();
    EXPECT_FALSE(editorWindow->isFirstPaintPending());
    EXPECT_EQ(window->showCount(), 1);
    ASSERT_NE(window->nativeHandle(), nullptr);
    EXPECT_EQ(editor.nativeWindow(), window->nativeHandle());

    // Once idle handles the queued destroy, the window reports itself closed, with no parent and
    // no native handle.
    window->queueDestroy();
    editor.idle();
    EXPECT_FALSE(editorWindow->isOpen());
    EXPECT_EQ(editorWindow->getParentWindow(), nullptr);
    EXPECT_EQ(editor.nativeWindow(), nullptr);  // the host must not be handed a destroyed window
    a->changed = true;
    editorWindow->idleRefresh();
    EXPECT_TRUE(a->changed);  // a destroyed window is drawn no more
    editor.close();           // and closes normally
    EXPECT_EQ(editor.getWindow(), nullptr);
}

TEST_F(EditorWindowTest, WithoutAWindowNothingIsDrawnOrPressed) {
    // With refuseWindows set, the platform creates no window, whether or not a parent is given.
    ScriptedPlatform::instance().refuseWindows = true;
    for (void* parent : {static_cast<void*>(nullptr), hostWindow()}) {
        toolkit::EditorWindow windowless(Rect(0, 0, 100, 80), parent, &editor);
        EXPECT_EQ(windowless.platformWindow(), nullptr);
        EXPECT_EQ(windowless.nativeWindow(), nullptr);
        auto* widget = new RecordingWidget(Rect(0, 0, 10, 10), 1, journal, "W");
        windowless.addWidget(widget);
        widget->changed = true;
        windowless.idleRefresh();
        // Redrawing with a null widget does nothing either, and the changed flag stays set.
        windowless.redrawWidget(nullptr);
        EXPECT_TRUE(widget->changed);
    }
}

TEST_F(EditorWindowTest, RedrawWidgetDrawsItAtOnceOrTheWholePictureForAStranger) {
    window->paint();
    // Draws A at once without waiting for idle, and shows only A's area.
    editorWindow->redrawWidget(a);
    EXPECT_EQ(window->lastShownArea(), Rect(10, 10, 41, 41));
    RecordingWidget stranger(Rect(0, 0, 1, 1), 0, journal, "S");
    // A widget the window does not list makes it show the whole picture instead.
    editorWindow->redrawWidget(&stranger);
    EXPECT_EQ(window->lastShownArea(), Rect(0, 0, 100, 80));
}

}  // namespace
