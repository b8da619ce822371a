// Widgets that show one value between 0 and 1: the vertical slider the user
// drags and the read-out that shows the value as text. A value widget is
// redrawn by a refresh only when its value differs from the one last drawn.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "toolkit/color.h"
#include "toolkit/widget.h"

namespace toolkit {

class ResourceBitmap;
class ValueWidget;

// Style bits of the value widgets.
namespace widget_style {
inline constexpr std::int32_t shadowText = 0x04;  // read-out: text with a shadow
inline constexpr std::int32_t drawFlip = 0x20;    // slider: value 1 draws the handle at maxPos
inline constexpr std::int32_t trackFlip = 0x40;   // slider: value 1 at minPos while tracking
inline constexpr std::int32_t sunken = 0x80;      // read-out: bevel, dark on top
inline constexpr std::int32_t raised = 0x100;     // read-out: bevel, light on top
}  // namespace widget_style

class ValueListener {
public:
    // The user changed the widget's value; called from its mouse handling
    // with the press's context.
    virtual void onValueChanged(PaintContext& context, ValueWidget& widget) = 0;
    // The user took hold of the widget and let it go again: every change of
    // one drag, click, double-click or burst of wheel notches comes between
    // the two, for hosts that record automation from such gestures.
    virtual void onGestureBegin(ValueWidget&) {}
    virtual void onGestureEnd(ValueWidget&) {}

protected:
    ~ValueListener() = default;
};

class ValueWidget : public Widget {
public:
    ValueWidget(const Rect& area, ValueListener* valueListener, std::int32_t widgetTag)
        : Widget(area), listener(valueListener), tag(widgetTag) {}

    void draw(PaintContext& context) override = 0;
    // Draws only when the value differs from the one last drawn.
    void refresh(PaintContext& context) override;
    // Keeps the host alive while the widget follows the mouse.
    virtual void idleDuringDrag();

    // May be called from any thread; the drawing picks the value up later.
    virtual void setValue(float newValue) { value.store(newValue, std::memory_order_relaxed); }
    virtual float getValue() const { return value.load(std::memory_order_relaxed); }
    virtual void setMin(float limit) { minValue = limit; }
    virtual float getMin() const { return minValue; }
    virtual void setMax(float limit) { maxValue = limit; }
    virtual float getMax() const { return maxValue; }
    virtual void setOldValue(float drawn) { oldValue = drawn; }
    virtual float getOldValue() const { return oldValue; }
    // Where Alt with a press puts the value.
    virtual void setDefaultValue(float reset) { defaultValue = reset; }
    virtual float getDefaultValue() const { return defaultValue; }
    // Where a double-click puts the value: the value it had as loaded.
    virtual void setLoadedValue(float loaded) { loadedValue = loaded; }
    virtual float getLoadedValue() const { return loadedValue; }
    virtual void setMouseEnabled(bool enabled) { mouseEnabled = enabled; }
    virtual bool getMouseEnabled() const { return mouseEnabled; }

    std::int32_t getTag() const { return tag; }

    // Ends the gesture of a burst of wheel notches.
    void endHeldGesture() override;

protected:
    // Opens the gesture of a burst of wheel notches unless it is open.
    void holdGesture();

    ValueListener* listener;
    std::int32_t tag;
    bool mouseEnabled = true;
    bool gestureHeld = false;
    float oldValue = -1.0f;  // no value drawn yet
    float defaultValue = 0.5f;
    float loadedValue = 0.0f;
    std::atomic<float> value{0.0f};
    float minValue = 0.0f;
    float maxValue = 1.0f;
};

class SliderWidget : public ValueWidget {
public:
    // `minPos` and `maxPos` are the window rows of the handle's top at the
    // two ends of the track. Both bitmaps are retained.
    SliderWidget(const Rect& area, ValueListener* valueListener, std::int32_t widgetTag,
                 std::int32_t minPos, std::int32_t maxPos, ResourceBitmap* handle,
                 ResourceBitmap* body, Point bodyOffset, std::int32_t style);
    ~SliderWidget() override;

    void draw(PaintContext& context) override;
    // Left press on the handle: follows the pointer until the button is
    // released (Shift: a tenth of the movement). Alt + left press anywhere on
    // the slider: the default value.
    void mouseDown(PaintContext& context, Point where) override;
    // Anywhere on the slider: the value as loaded (with Alt, as a press).
    void doubleClicked(PaintContext& context, Point where) override;
    // A hundredth of the range per notch up or down (Shift: a thousandth).
    bool mouseWheel(PaintContext& context, Point where, std::int32_t notches, std::int32_t modifiers) override;

    static constexpr double kWheelStep = 0.01;
    static constexpr double kFineWheelStep = 0.001;

    virtual void setTransparentHandle(bool transparent) { transparentHandle = transparent; }
    virtual void setHandleOffset(Point offset) { handleOffset = offset; }

    std::int32_t getHandleTop() const { return handleTop; }

private:
    ResourceBitmap* handleBitmap;
    ResourceBitmap* bodyBitmap;
    std::int32_t handleWidth;
    std::int32_t handleHeight;
    Point bodyOffset;
    Point handleOffset;
    std::int32_t minPos;
    std::int32_t maxPos;
    std::int32_t style;
    std::int32_t handleTop;
    bool transparentHandle = true;
    std::int32_t minTop;     // slider coordinates
    std::int32_t maxBottom;  // slider coordinates
};

class ReadoutWidget : public ValueWidget {
public:
    static constexpr std::size_t kTextSize = 256;
    // Writes the text for `value` into `text` (kTextSize characters).
    using TextConverter = void (*)(float value, char* text);

    // A box with the value as text; `background` (may be none) is drawn
    // instead of the box and retained.
    ReadoutWidget(const Rect& area, ResourceBitmap* background, std::int32_t readoutStyle);
    ~ReadoutWidget() override;

    void draw(PaintContext& context) override;
    void mouseDown(PaintContext&, Point) override {}

    // A changed setting makes the next refresh redraw.
    virtual void setFontId(std::int32_t id);
    virtual void setForeColor(Color color);
    virtual void setBackColor(Color color);
    virtual void setBorderColor(Color color);
    virtual void setShadowColor(Color color);
    virtual void setAlignment(std::int32_t textAlignment);
    virtual void setBackgroundOffset(Point offset) { backgroundOffset = offset; }
    virtual void setTextConverter(TextConverter converter) { textConverter = converter; }

    // The text `draw` shows for `value`.
    void formatText(float shown, char* text) const;

private:
    void redrawAtNextRefresh() { oldValue = getValue() + 0.1f; }
    void changeColor(Color& setting, Color color);

    std::int32_t alignment = 1;
    std::int32_t style;
    std::int32_t fontId = 3;
    Color foreColor = colors::white;
    Color backColor = colors::black;
    Color borderColor = colors::black;
    Color shadowColor = colors::red;
    Point backgroundOffset;
    ResourceBitmap* backgroundBitmap;
    TextConverter textConverter = nullptr;
};

}  // namespace toolkit
