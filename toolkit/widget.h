// The base of everything placed in an editor window: a rectangle in window
// coordinates (layout pixels) that it draws into and takes presses, double-
// clicks and wheel notches from.
#pragma once

#include <cstdint>

#include "toolkit/geometry.h"

namespace toolkit {

class EditorWindow;
class OffscreenBuffer;
class PaintContext;

class Widget {
public:
    explicit Widget(const Rect& area) : size(area) {}
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    virtual void draw(PaintContext&) {}
    virtual void mouseDown(PaintContext&, Point) {}
    // A double-click is a second press unless the widget gives it a meaning.
    virtual void doubleClicked(PaintContext& context, Point where) { mouseDown(context, where); }
    // Wheel notches (positive: up) with the modifier keys held; answers
    // whether the widget used them.
    virtual bool mouseWheel(PaintContext&, Point, std::int32_t /*notches*/, std::int32_t /*modifiers*/) { return false; }
    // Ends a gesture the widget keeps open between events (a burst of wheel
    // notches): the window calls it when the burst has stopped, when another
    // gesture starts, and before it closes.
    virtual void endHeldGesture() {}
    // Brings the widget's picture up to date; draws only what changed.
    virtual void refresh(PaintContext&) {}
    virtual void dropFocus() {}
    virtual void gainFocus() {}
    // Keeps `buffer` only when it covers the whole widget.
    virtual void attachOffscreen(OffscreenBuffer* buffer);

    const Rect& getSize() const { return size; }
    EditorWindow* getOwner() const { return owner; }
    OffscreenBuffer* getAttachedOffscreen() const { return attachedOffscreen; }

protected:
    Rect size;

private:
    friend class EditorWindow;  // sets the owner when the widget is added
    EditorWindow* owner = nullptr;
    OffscreenBuffer* attachedOffscreen = nullptr;
};

}  // namespace toolkit
