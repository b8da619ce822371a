// The base of everything placed in an editor window: a rectangle in window
// coordinates that it draws into and takes presses from.
#pragma once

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
