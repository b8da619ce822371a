/*
 * EditorWindow is the root widget of an open editor. It owns the child widgets it deletes, a
 * software raster sized in screen pixels, and the platform window made for that raster. Drawing
 * into the raster is recorded by noteDrawn as one bounding screen rectangle, and showDrawnArea
 * passes that rectangle to the platform window and then resets it. Platform callbacks convert
 * screen points to layout points with the window's scale and run through handleInput, which marks
 * a press as in progress for the editor. One widget holds a wheel burst until a press, wheel
 * notches over another widget, its removal or a rest of kWheelBurstEndMs ends it.
 */
#include "toolkit/editor_window.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "toolkit/editor_base.h"
#include "toolkit/paint_context.h"
#include "toolkit/resource_bitmap.h"

namespace toolkit {
namespace {

// The widget list grows 10 slots at a time, reserved before push_back.
constexpr std::size_t kWidgetCapacityStep = 10;

// A rectangle with zero or negative width or height counts as empty.
bool isEmpty(const Rect& area) { return area.width() <= 0 || area.height() <= 0; }

// Returns the bounding box and ignores an empty side, so uniting with a reset drawnArea gives the
// other rectangle. For example, {0,0,10,10} and {5,5,20,8} give {0,0,20,10}.
Rect unite(const Rect& a, const Rect& b) {
    if (isEmpty(a)) return b;
    if (isEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

}  // namespace

EditorWindow::EditorWindow(const Rect& area, void* parent, WindowedEditor* owningEditor, Scale scale)
    : Widget(area), editor(owningEditor), parentWindow(parent), windowScale(scale), fontCache(scale) {
    // Without a parent there is no raster and no platform window, so redrawWidget, idleRefresh and
    // showDrawnArea show nothing.
    if (parentWindow == nullptr) return;
    const Rect screenArea = windowScale.toScreen(area);
    raster = SoftwareRaster(screenArea.width(), screenArea.height());
    window = createPlatformWindow(parentWindow, screenArea.width(), screenArea.height(), *this);
}

EditorWindow::~EditorWindow() {
    // The native window goes first, so no event can reach a widget being destroyed.
    window.reset();
    // The widgets go before the background they draw over.
    removeAllWidgets();
    setBackground(nullptr);
}

void EditorWindow::removeAllWidgets() {
    // The gesture holder and the focus widget are released before any widget is deleted, so
    // neither pointer outlives its widget.
    endHeldGesture();
    if (focusWidget != nullptr) {
        focusWidget->dropFocus();
        focusWidget = nullptr;
    }
    modalWidget = nullptr;
    for (Widget* widget : widgets) delete widget;
    widgets.clear();
}

bool EditorWindow::setScale(Scale scale) {
    if (scale == windowScale) return true;
    // The new raster is allocated and the platform window resized before anything changes; if
    // either fails, the old scale, raster and fonts remain. drawnArea is cleared because it was
    // measured in the old screen pixels.
    const Rect screenArea = scale.toScreen(size);
    if (window != nullptr) {
        SoftwareRaster resized;
        try {
            resized = SoftwareRaster(screenArea.width(), screenArea.height());
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!window->resize(screenArea.width(), screenArea.height())) return false;
        raster = std::move(resized);
    }
    windowScale = scale;
    fontCache = FontCache(scale);
    drawnArea = Rect{};
    return true;
}

void EditorWindow::endHeldGesture() {
    // The pointer is cleared before the holder is told, so a holder that calls back into the
    // window cannot end the gesture twice.
    Widget* holder = std::exchange(gestureHolder, nullptr);
    if (holder != nullptr) holder->endHeldGesture();
}

Widget* EditorWindow::widgetAt(Point where) const {
    // While a modal widget is set, it takes every hit inside its area, and nothing outside it is
    // hit.
    if (modalWidget != nullptr) return where.isInside(modalWidget->getSize()) ? modalWidget : nullptr;
    // The search runs from the back, so the last-added widget, which draws on top, wins where
    // widgets overlap.
    const auto hit = std::find_if(widgets.rbegin(), widgets.rend(), [where](const Widget* widget) {
        return where.isInside(widget->getSize());
    });
    return hit != widgets.rend() ? *hit : nullptr;
}

void EditorWindow::draw(PaintContext& context) {
    // Only after this first full draw does idleRefresh start refreshing widgets.
    firstPaintPending = false;
    if (background != nullptr) {
        background->draw(context, Rect(0, 0, background->width(), background->height()), Point{});
    }
    for (Widget* widget : widgets) widget->draw(context);
    if (modalWidget != nullptr) modalWidget->draw(context);
}

void EditorWindow::mouseDown(PaintContext& context, Point where) {
    if (Widget* hit = pressTarget(where)) hit->mouseDown(context, where);
}

Widget* EditorWindow::pressTarget(Point where) {
    // A press outside the focused widget takes focus away before the hit is resolved; a press
    // inside it keeps focus.
    if (focusWidget != nullptr && !where.isInside(focusWidget->getSize())) {
        focusWidget->dropFocus();
        focusWidget = nullptr;
    }
    return widgetAt(where);
}

void EditorWindow::refreshAll(PaintContext& context) {
    if (!open) return;
    if (modalWidget != nullptr) {
        modalWidget->refresh(context);
        return;
    }
    for (Widget* widget : widgets) widget->refresh(context);
}

bool EditorWindow::addWidget(Widget* widget) {
    if (widget == nullptr) return false;
    try {
        // Reserving only when the list is full means push_back never reallocates. If reserve
        // throws, the widget is not taken and its owner field is not set.
        if (widgets.size() == widgets.capacity()) widgets.reserve(widgets.size() + kWidgetCapacityStep);
    } catch (const std::bad_alloc&) {
        return false;  // the list stays as it was
    }
    widgets.push_back(widget);
    widget->owner = this;
    return true;
}

bool EditorWindow::removeWidget(Widget* widget) {
    // An active wheel burst is ended before removal so gestureHolder cannot point at a removed
    // widget. The widget is not deleted, and the answer is true even when it was not listed.
    if (widget != nullptr && widget == gestureHolder) endHeldGesture();
    const auto found = std::find(widgets.begin(), widgets.end(), widget);
    if (found != widgets.end()) widgets.erase(found);
    return true;
}

void EditorWindow::setBackground(ResourceBitmap* bitmap) {
    // The new bitmap is retained before the old one is released, so setting the same bitmap again
    // never releases it in between.
    if (bitmap != nullptr) bitmap->retain();
    if (background != nullptr) background->release();
    background = bitmap;
}

void EditorWindow::redrawWidget(Widget* widget) {
    if (window == nullptr) return;  // nothing is ever drawn without a window
    // A null or unlisted widget, as redrawAll passes, redraws the whole window.
    const bool listed = std::find(widgets.begin(), widgets.end(), widget) != widgets.end();
    {
        PaintContext context = paintContext();
        if (listed) {
            widget->draw(context);
            noteDrawn(context, widget->getSize());
        } else {
            draw(context);
            noteDrawn(context, getSize());
        }
    }
    showDrawnArea();
}

void EditorWindow::idleRefresh() {
    // A burst of wheel notches ends once the wheel has rested a while.
    if (gestureHolder != nullptr && tickCount() - lastWheelTicks >= kWheelBurstEndMs) endHeldGesture();
    // Nothing is refreshed before the first full draw, after the window is destroyed, or without a
    // window.
    if (!open || firstPaintPending || window == nullptr) return;
    {
        PaintContext context = paintContext();
        refreshAll(context);
    }
    showDrawnArea();
}

bool EditorWindow::setModalWidget(Widget* widget) {
    // Only one modal widget can be set at a time; passing null always clears it.
    if (widget != nullptr && modalWidget != nullptr) return false;
    modalWidget = widget;
    return true;
}

void EditorWindow::dispatchPendingEvents() {
    // A nested call, made while events are already being dispatched, returns at once.
    if (window == nullptr || dispatching) return;
    dispatching = true;
    window->dispatchPendingEvents();
    dispatching = false;
}

void EditorWindow::noteDrawn(PaintContext& context, const Rect& area) {
    if (&context.surface() != &raster) return;  // an offscreen picture, not the window's
    // Outlines cover their right and bottom edges too.
    const auto after = [](std::int32_t edge) { return edge < INT32_MAX ? edge + 1 : edge; };
    const Rect screen = windowScale.toScreen(Rect{area.left, area.top, after(area.right), after(area.bottom)});
    // The covered area is clipped to the raster, so drawnArea never reaches outside the pixels
    // shown.
    const Rect covered{std::max(screen.left, 0), std::max(screen.top, 0), std::min(screen.right, raster.width()),
                       std::min(screen.bottom, raster.height())};
    if (!isEmpty(covered)) drawnArea = unite(drawnArea, covered);
}

void EditorWindow::showDrawnArea() {
    if (isEmpty(drawnArea)) return;
    if (window != nullptr && open) window->show(raster, drawnArea);
    drawnArea = Rect{};
}

// Events arrive from the window system's callbacks: a drawing that runs out
// of memory is dropped there rather than thrown through the host.
template <class Handle>
void EditorWindow::handleInput(Handle handle) {
    // Only the outermost call clears handlingPress, so a nested input keeps the window busy until
    // the first press is fully handled.
    const bool outerPress = !handlingPress;
    handlingPress = true;
    try {
        PaintContext context = paintContext();
        handle(context);
    } catch (const std::bad_alloc&) {
    }
    if (outerPress) handlingPress = false;
    // What was drawn before a memory failure is still shown.
    showDrawnArea();
}

void EditorWindow::windowPressed(Point where, MouseButton) {
    // A press starts a gesture of its own: a wheel burst's ends first.
    endHeldGesture();
    handleInput([&](PaintContext& context) { mouseDown(context, windowScale.toLayout(where)); });
}

void EditorWindow::windowDoubleClicked(Point where) {
    endHeldGesture();
    const Point at = windowScale.toLayout(where);
    handleInput([&](PaintContext& context) {
        if (Widget* hit = pressTarget(at)) hit->doubleClicked(context, at);
    });
}

bool EditorWindow::windowWheel(Point where, std::int32_t notches, std::int32_t modifiers) {
    const Point at = windowScale.toLayout(where);
    // The hit test comes before any burst is ended, so notches over the holding widget keep its
    // burst going.
    Widget* hit = widgetAt(at);
    // Notches over another widget start a burst of their own.
    if (gestureHolder != nullptr && gestureHolder != hit) endHeldGesture();
    if (hit == nullptr) return false;
    bool used = false;
    handleInput([&](PaintContext& context) { used = hit->mouseWheel(context, at, notches, modifiers); });
    // Only notches that a widget used make it the holder and restart the rest timer.
    if (used) {
        gestureHolder = hit;
        lastWheelTicks = tickCount();
    }
    return used;
}

void EditorWindow::windowScaleChanged(double factor) {
    if (editor != nullptr) editor->systemScaleChanged(factor);
}

void EditorWindow::windowNeedsPaint() {
    // A full repaint: a memory failure drops the drawing rather than throwing into the window
    // system's callback.
    try {
        PaintContext context = paintContext();
        draw(context);
        noteDrawn(context, getSize());
    } catch (const std::bad_alloc&) {
    }
    showDrawnArea();
}

void EditorWindow::windowDestroyed() {
    // Once the native window is gone, showDrawnArea and idleRefresh stop showing anything.
    open = false;
    parentWindow = nullptr;
}

}  // namespace toolkit
