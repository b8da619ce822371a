#include "toolkit/editor_window.h"

#include <algorithm>
#include <new>

#include "toolkit/editor_base.h"
#include "toolkit/paint_context.h"
#include "toolkit/resource_bitmap.h"

namespace toolkit {
namespace {

constexpr std::size_t kWidgetCapacityStep = 10;

bool isEmpty(const Rect& area) { return area.width() <= 0 || area.height() <= 0; }

Rect unite(const Rect& a, const Rect& b) {
    if (isEmpty(a)) return b;
    if (isEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

}  // namespace

EditorWindow::EditorWindow(const Rect& area, void* parent, WindowedEditor* owningEditor)
    : Widget(area), editor(owningEditor), parentWindow(parent) {
    if (parentWindow == nullptr) return;
    raster = SoftwareRaster(area.width(), area.height());
    window = createPlatformWindow(parentWindow, area.width(), area.height(), *this);
}

EditorWindow::~EditorWindow() {
    // The native window goes first, so no event can reach a widget being destroyed.
    window.reset();
    if (focusWidget != nullptr) {
        focusWidget->dropFocus();
        focusWidget = nullptr;
    }
    for (Widget* widget : widgets) delete widget;
    setBackground(nullptr);
}

void EditorWindow::draw(PaintContext& context) {
    firstPaintPending = false;
    if (background != nullptr) {
        background->draw(context, Rect(0, 0, background->width(), background->height()), Point{});
    }
    for (Widget* widget : widgets) widget->draw(context);
    if (modalWidget != nullptr) modalWidget->draw(context);
}

void EditorWindow::mouseDown(PaintContext& context, Point where) {
    if (focusWidget != nullptr && !where.isInside(focusWidget->getSize())) {
        focusWidget->dropFocus();
        focusWidget = nullptr;
    }
    if (modalWidget != nullptr) {
        if (where.isInside(modalWidget->getSize())) modalWidget->mouseDown(context, where);
        return;
    }
    const auto hit = std::find_if(widgets.rbegin(), widgets.rend(), [where](const Widget* widget) {
        return where.isInside(widget->getSize());
    });
    if (hit != widgets.rend()) (*hit)->mouseDown(context, where);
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
        if (widgets.size() == widgets.capacity()) widgets.reserve(widgets.size() + kWidgetCapacityStep);
    } catch (const std::bad_alloc&) {
        return false;  // the list stays as it was
    }
    widgets.push_back(widget);
    widget->owner = this;
    return true;
}

bool EditorWindow::removeWidget(Widget* widget) {
    const auto found = std::find(widgets.begin(), widgets.end(), widget);
    if (found != widgets.end()) widgets.erase(found);
    return true;
}

void EditorWindow::setBackground(ResourceBitmap* bitmap) {
    if (bitmap != nullptr) bitmap->retain();
    if (background != nullptr) background->release();
    background = bitmap;
}

void EditorWindow::redrawWidget(Widget* widget) {
    if (window == nullptr) return;  // nothing is ever drawn without a window
    const bool listed = std::find(widgets.begin(), widgets.end(), widget) != widgets.end();
    {
        PaintContext context(raster, window.get(), this);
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
    if (!open || firstPaintPending || window == nullptr) return;
    {
        PaintContext context(raster, window.get(), this);
        refreshAll(context);
    }
    showDrawnArea();
}

bool EditorWindow::setModalWidget(Widget* widget) {
    if (widget != nullptr && modalWidget != nullptr) return false;
    modalWidget = widget;
    return true;
}

void EditorWindow::dispatchPendingEvents() {
    if (window == nullptr || dispatching) return;
    dispatching = true;
    window->dispatchPendingEvents();
    dispatching = false;
}

void EditorWindow::noteDrawn(PaintContext& context, const Rect& area) {
    if (&context.surface() != &raster) return;  // an offscreen picture, not the window's
    // Outlines cover their right and bottom edges too.
    const Rect covered{std::max(area.left, 0), std::max(area.top, 0),
                       std::min(area.right + 1, raster.width()),
                       std::min(area.bottom + 1, raster.height())};
    if (!isEmpty(covered)) drawnArea = unite(drawnArea, covered);
}

void EditorWindow::showDrawnArea() {
    if (isEmpty(drawnArea)) return;
    if (window != nullptr && open) window->show(raster, drawnArea);
    drawnArea = Rect{};
}

// Events arrive from the window system's callbacks: a drawing that runs out
// of memory is dropped there rather than thrown through the host.
void EditorWindow::windowPressed(Point where, MouseButton) {
    const bool outerPress = !handlingPress;
    handlingPress = true;
    try {
        PaintContext context(raster, window.get(), this);
        mouseDown(context, where);
    } catch (const std::bad_alloc&) {
    }
    if (outerPress) handlingPress = false;
    showDrawnArea();
}

void EditorWindow::windowNeedsPaint() {
    try {
        PaintContext context(raster, window.get(), this);
        draw(context);
        noteDrawn(context, getSize());
    } catch (const std::bad_alloc&) {
    }
    showDrawnArea();
}

void EditorWindow::windowDestroyed() {
    open = false;
    parentWindow = nullptr;
}

}  // namespace toolkit
