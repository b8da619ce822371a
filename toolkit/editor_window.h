// The editor's window: a child of the host's window, the list of widgets
// shown in it (drawn in insertion order, the last added on top and first to
// receive presses), and the idle refresh that redraws the widgets whose value
// changed. Everything is drawn into a window-sized raster at the window's
// scale; the areas drawn are then shown through the platform window. The
// window and its widgets work in layout pixels; the raster and the platform
// window in screen pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/font_cache.h"
#include "toolkit/paint_context.h"
#include "toolkit/platform_window.h"
#include "toolkit/scale.h"
#include "toolkit/software_raster.h"
#include "toolkit/widget.h"

namespace toolkit {

class ResourceBitmap;
class WindowedEditor;

class EditorWindow : public Widget, private WindowEvents {
public:
    // Makes the child window when `parentWindow` is given, `area` (layout
    // pixels) at `scale`; the editor works (without a window: nothing shown,
    // no presses) when it cannot be made.
    EditorWindow(const Rect& area, void* parentWindow, WindowedEditor* editor, Scale scale = {});
    ~EditorWindow() override;

    // How long a burst of wheel notches may pause before its gesture ends.
    static constexpr std::uint32_t kWheelBurstEndMs = 300;

    void draw(PaintContext& context) override;
    void mouseDown(PaintContext& context, Point where) override;
    void refresh(PaintContext& context) override { refreshAll(context); }
    void refreshAll(PaintContext& context);

    // Hands the widget to this window, which destroys it with itself. On
    // false (no memory) the widget stays with the caller.
    virtual bool addWidget(Widget* widget);
    // Takes the first occurrence out of the list; the widget is not destroyed.
    virtual bool removeWidget(Widget* widget);
    // Destroys every widget (any gesture they hold ends first).
    void removeAllWidgets();

    // Draws at `scale` from now on: the raster and the child window take the
    // area's size at it. False, and nothing changed, when there is no memory
    // for the new raster or the window system refuses the size. The pictures
    // of the widgets and the background are the caller's to replace.
    bool setScale(Scale scale);
    Scale scale() const { return windowScale; }
    FontCache& fonts() { return fontCache; }
    // A context that draws on the window's raster.
    PaintContext paintContext() { return PaintContext(raster, window.get(), this, ScreenMapping{windowScale}, &fontCache); }
    // Ends the gesture a widget holds open (a wheel burst), if any.
    void endHeldGesture() override;

    void setBackground(ResourceBitmap* bitmap);
    // Draws the widget at once, or the whole picture for none or a stranger.
    void redrawWidget(Widget* widget);
    // Redraws the widgets whose value changed, once the window was painted.
    void idleRefresh();
    // Refuses to replace one modal widget by another.
    bool setModalWidget(Widget* widget);
    Widget* getModalWidget() const { return modalWidget; }
    void setFocusWidget(Widget* widget) { focusWidget = widget; }
    Widget* getFocusWidget() const { return focusWidget; }

    // Lets the window system deliver what it queued (presses, repaints,
    // destruction); nested calls from a press being handled do nothing.
    void dispatchPendingEvents();
    // Puts what was drawn since the last call on the screen.
    void showDrawnArea();
    // Records that `area` of the window's raster was drawn through `context`
    // (nothing when the context draws elsewhere), to be shown next.
    void noteDrawn(PaintContext& context, const Rect& area);

    WindowedEditor* getEditor() const { return editor; }
    PlatformWindow* platformWindow() const { return window.get(); }
    const SoftwareRaster& picture() const { return raster; }
    void* getParentWindow() const { return parentWindow; }
    // The native handle of the editor's own child window; null without one.
    void* nativeWindow() const { return open && window != nullptr ? window->nativeHandle() : nullptr; }
    // The descriptor that signals the window's events while open, else -1.
    int eventDescriptor() const { return open && window != nullptr ? window->eventDescriptor() : -1; }
    bool isOpen() const { return open; }
    // True while a press is being handled (a drag may be in progress): the
    // window must not be destroyed now.
    bool isHandlingPress() const { return handlingPress; }
    bool isFirstPaintPending() const { return firstPaintPending; }
    const std::vector<Widget*>& getWidgets() const { return widgets; }

private:
    // WindowEvents
    void windowPressed(Point where, MouseButton button) override;
    void windowNeedsPaint() override;
    void windowDestroyed() override;
    void windowDoubleClicked(Point where) override;
    bool windowWheel(Point where, std::int32_t notches, std::int32_t modifiers) override;
    void windowScaleChanged(double factor) override;

    // The widget that takes presses at `where` (layout pixels), or null.
    Widget* widgetAt(Point where) const;
    // The widget a press at `where` (layout pixels) goes to; the focused
    // widget loses its focus when the press is outside it.
    Widget* pressTarget(Point where);
    // Runs a press-like event of the window system: the press flag set, a
    // context on the window's raster, memory failures dropped, then what was
    // drawn shown.
    template <class Handle>
    void handleInput(Handle handle);

    WindowedEditor* editor;
    void* parentWindow;
    Scale windowScale;
    FontCache fontCache;
    ResourceBitmap* background = nullptr;
    std::vector<Widget*> widgets;
    Widget* modalWidget = nullptr;
    Widget* focusWidget = nullptr;
    bool firstPaintPending = true;
    bool open = true;
    bool dispatching = false;
    bool handlingPress = false;
    Widget* gestureHolder = nullptr;  // the widget holding a wheel burst's gesture
    std::uint32_t lastWheelTicks = 0;
    SoftwareRaster raster;
    Rect drawnArea;  // window area drawn and not yet shown; empty when width or height is 0
    std::unique_ptr<PlatformWindow> window;
};

}  // namespace toolkit
