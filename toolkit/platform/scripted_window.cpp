/*
 * Backs the scripted window system with one static ScriptedPlatform that all windows and the free
 * platform functions read and change. Each ScriptedWindow adds itself to the platform's window
 * list on construction and removes itself on destruction, so newestWindow answers the most recent
 * live one. The toolkit's position polls step through the pointer path and advance the clock.
 * Queued paints, presses and destroys wait for dispatchPendingEvents, which delivers them in that
 * order.
 */
#include "toolkit/platform/scripted_window.h"

#include <algorithm>
#include <utility>


namespace toolkit {
namespace scripted {

ScriptedPlatform& ScriptedPlatform::instance() {
    // A function-local static, made on first use and shared by every test in the program.
    static ScriptedPlatform platform;
    return platform;
}

void ScriptedPlatform::reset() {
    // Live windows are carried over the reset, so newestWindow still finds them and their
    // destructors still remove their own entries; every other field returns to its default.
    std::vector<ScriptedWindow*> live = std::move(windows);
    *this = ScriptedPlatform{};
    windows = std::move(live);
    // Room for every window a test makes, so that allocation counts do not
    // see the list grow.
    windows.reserve(16);
}

ScriptedWindow* newestWindow() {
    auto& windows = ScriptedPlatform::instance().windows;
    return windows.empty() ? nullptr : windows.back();
}

ScriptedWindow::ScriptedWindow(void* parent, std::int32_t width, std::int32_t height,
                               WindowEvents& windowEvents)
    : events(windowEvents), parentWindow(parent), shown(width, height) {
    ScriptedPlatform::instance().windows.push_back(this);
    ScriptedPlatform::instance().windowsMade += 1;
}

ScriptedWindow::~ScriptedWindow() {
    auto& windows = ScriptedPlatform::instance().windows;
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

void ScriptedWindow::show(const SoftwareRaster& picture, const Rect& area) {
    // Counted and recorded before clipping, so a test sees the requested area even when nothing is
    // copied.
    shows += 1;
    lastArea = area;
    // Row by row, as a real window system takes the picture, within both rasters.
    const auto [left, top, right, bottom] = clippedToSize(area, std::min(picture.width(), shown.width()),
                                                          std::min(picture.height(), shown.height()));
    // The left < right test skips every row when the clipped area has no width.
    for (std::int32_t y = top; y < bottom && left < right; ++y) {
        std::copy(picture.row(y) + left, picture.row(y) + right, shown.row(y) + left);
    }
}

void ScriptedWindow::dispatchPendingEvents() {
    // Paints come first, then the press, then the destruction, so a window queued for all three is
    // painted and pressed before it goes.
    for (; pendingPaints > 0; --pendingPaints) events.windowNeedsPaint();
    // The queued path is emptied before press runs, so a press queued while this one is handled
    // waits for the next dispatch.
    if (!pendingPress.empty()) press(std::exchange(pendingPress, {}));
    if (destroyPending) {
        destroyPending = false;
        destroy();
    }
}

Point ScriptedWindow::pointerPosition() {
    ScriptedPlatform& platform = ScriptedPlatform::instance();
    platform.positionPolls += 1;
    platform.clock += platform.millisecondsPerPoll;
    // With a path of three states, press reports path[0], the first poll path[1] and the second
    // path[2]. Later polls stay at path[2], while pointerButtons answers 0.
    if (platform.pointerStep < platform.pointerPath.size()) platform.pointerStep += 1;
    if (platform.pointerPath.empty()) return {};
    return platform.pointerPath[std::min(platform.pointerStep, platform.pointerPath.size() - 1)].position;
}

std::int32_t ScriptedWindow::pointerButtons() {
    const ScriptedPlatform& platform = ScriptedPlatform::instance();
    if (platform.pointerStep >= platform.pointerPath.size()) return 0;
    return platform.pointerPath[platform.pointerStep].held;
}

void ScriptedWindow::press(const std::vector<PointerState>& path) {
    ScriptedPlatform& platform = ScriptedPlatform::instance();
    platform.pointerPath = path;
    platform.pointerStep = 0;
    if (path.empty()) return;
    // Right only when right is held without left; any other state, even no button at all, reports
    // a left press.
    const bool right = (path[0].held & buttons::right) != 0 && (path[0].held & buttons::left) == 0;
    events.windowPressed(path[0].position, right ? MouseButton::right : MouseButton::left);
}

bool ScriptedWindow::resize(std::int32_t width, std::int32_t height) {
    // A refused resize leaves the shown picture as it was.
    if (ScriptedPlatform::instance().refuseResizes) return false;
    SoftwareRaster resized(width, height);
    resized.copyFrom(shown, Rect{0, 0, width, height}, Point{});
    shown = std::move(resized);
    return true;
}

void ScriptedWindow::doubleClick(const std::vector<PointerState>& path) {
    ScriptedPlatform& platform = ScriptedPlatform::instance();
    platform.pointerPath = path;
    platform.pointerStep = 0;
    if (!path.empty()) events.windowDoubleClicked(path[0].position);
}

void ScriptedWindow::destroy() {
    // Whether the call comes directly or from a queued destroy, windowDestroyed reaches the events
    // at most once per window.
    if (gone) return;
    gone = true;
    events.windowDestroyed();
}

}  // namespace scripted

std::unique_ptr<PlatformWindow> createPlatformWindow(void* parent, std::int32_t width,
                                                     std::int32_t height, WindowEvents& events) {
    // A null parent or the refuse flag gives null; otherwise the new window registers itself in
    // its constructor.
    if (parent == nullptr || scripted::ScriptedPlatform::instance().refuseWindows) return nullptr;
    return std::make_unique<scripted::ScriptedWindow>(parent, width, height, events);
}

// Moves only when a test sets clock or when a position poll adds millisecondsPerPoll.
std::uint32_t tickCount() { return scripted::ScriptedPlatform::instance().clock; }

double systemScaleFactor(void*) {
    scripted::ScriptedPlatform& platform = scripted::ScriptedPlatform::instance();
    // Each lookup is counted; the window argument is ignored, and every answer is the systemScale
    // the test set.
    platform.scaleLookups += 1;
    return platform.systemScale;
}

}  // namespace toolkit
