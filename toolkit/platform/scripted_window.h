// A window system for test programs: windows that record what the toolkit
// shows, a pointer that follows a scripted path of positions and held
// buttons, and a clock the test sets. Linked only into test executables, in
// place of a real platform binding.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/platform_window.h"

namespace toolkit::scripted {

// Where the pointer is and which buttons and modifiers (toolkit::buttons) are held.
struct PointerState {
    Point position;
    std::int32_t held = 0;
};

class ScriptedWindow : public PlatformWindow {
public:
    ScriptedWindow(void* parent, std::int32_t width, std::int32_t height, WindowEvents& events);
    ~ScriptedWindow() override;

    void show(const SoftwareRaster& picture, const Rect& area) override;
    void dispatchPendingEvents() override;
    Point pointerPosition() override;
    std::int32_t pointerButtons() override;
    // The window itself stands for its native handle.
    void* nativeHandle() const override { return const_cast<ScriptedWindow*>(this); }
    // What was shown stays in the top-left corner.
    bool resize(std::int32_t width, std::int32_t height) override;

    // A press at `path[0]` (which must hold the left or right button); the
    // toolkit's polls then walk through the rest of `path`, one state per
    // position poll, and find every button released after its end.
    void press(const std::vector<PointerState>& path);
    void paint() { events.windowNeedsPaint(); }
    // A double-click at `path[0]` (the second press), then polls as for `press`.
    void doubleClick(const std::vector<PointerState>& path);
    // Wheel notches at `where` with `modifiers` held; answers whether the
    // editor used them.
    bool wheel(Point where, std::int32_t notches, std::int32_t modifiers = 0) {
        return events.windowWheel(where, notches, modifiers);
    }
    // The screen's scale changed under the window.
    void changeScale(double factor) { events.windowScaleChanged(factor); }
    // The window system destroys the window under the toolkit.
    void destroy();
    // Events delivered only by the next dispatchPendingEvents.
    void queuePaint() { pendingPaints += 1; }
    void queueDestroy() { destroyPending = true; }
    void queuePress(const std::vector<PointerState>& path) { pendingPress = path; }

    void* parent() const { return parentWindow; }
    // What the toolkit has shown so far, and how often it called `show`.
    const SoftwareRaster& screen() const { return shown; }
    int showCount() const { return shows; }
    Rect lastShownArea() const { return lastArea; }
    bool destroyed() const { return gone; }

private:
    WindowEvents& events;
    void* parentWindow;
    SoftwareRaster shown;
    int shows = 0;
    Rect lastArea;
    int pendingPaints = 0;
    bool destroyPending = false;
    std::vector<PointerState> pendingPress;
    bool gone = false;
};

// The state shared by all scripted windows of the test program.
struct ScriptedPlatform {
    static ScriptedPlatform& instance();
    // Back to: windows can be made, clock 0 that moves only when set, no
    // pointer path.
    void reset();

    bool refuseWindows = false;
    bool refuseResizes = false;
    double systemScale = 0.0;  // what systemScaleFactor answers
    int scaleLookups = 0;
    std::uint32_t clock = 0;
    std::uint32_t millisecondsPerPoll = 0;  // the clock advances on every position poll
    std::vector<ScriptedWindow*> windows;              // live windows, oldest first
    int windowsMade = 0;

    std::vector<PointerState> pointerPath;
    std::size_t pointerStep = 0;
    int positionPolls = 0;
};

// The newest live window, or null.
ScriptedWindow* newestWindow();

}  // namespace toolkit::scripted
