/*
 * Implements the slider and the read-out on a shared value widget whose refresh draws only when
 * the stored value differs from oldValue, the value each draw records. Slider presses,
 * double-clicks and wheel notches set the value, call the listener when it differs from the drawn
 * one, and put each change between a gesture begin and end. A drag loops inside mouseDown, polling
 * the pointer and pumping idle until the button state stops tracking. Wheel gestures stay open
 * across notches until endHeldGesture. The read-out formats the value as text, and its setters
 * force a redraw by moving oldValue off the value.
 */
#include "toolkit/value_widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "toolkit/editor_base.h"
#include "toolkit/editor_window.h"
#include "toolkit/offscreen_buffer.h"
#include "toolkit/paint_context.h"
#include "toolkit/resource_bitmap.h"

namespace toolkit {
namespace {

// Button states are compared whole, so a press with any other button or modifier added matches
// none of these.
constexpr std::int32_t kLeftAlone = buttons::left;
constexpr std::int32_t kLeftWithShift = buttons::left | buttons::shift;
constexpr std::int32_t kLeftWithAlt = buttons::left | buttons::alt;
constexpr double kFineAdjustment = 10.0;  // Shift moves a tenth as far
// A value taken from handle row k is stored as a float and maps back to
// k minus a rounding error; without this allowance half of the rows would
// draw the handle one pixel off after a press that did not move.
constexpr double kRowTolerance = 1.0 / 1024.0;

// Only the left button alone or with Shift keeps a drag going; Alt or any other combination ends
// it.
bool isTracking(std::int32_t held) { return held == kLeftAlone || held == kLeftWithShift; }

void retain(ResourceBitmap* bitmap) {
    if (bitmap != nullptr) bitmap->retain();
}

void release(ResourceBitmap* bitmap) {
    if (bitmap != nullptr) bitmap->release();
}

// Tells the listener that the user took hold of the widget, and, when it goes
// out of scope, that the user let go.
class Gesture {
public:
    Gesture(ValueListener* valueListener, ValueWidget& valueWidget) : listener(valueListener), widget(valueWidget) {
        if (listener != nullptr) listener->onGestureBegin(widget);
    }
    // The end is sent from the destructor, so every return after a Gesture is built still closes
    // the gesture it opened.
    ~Gesture() {
        if (listener != nullptr) listener->onGestureEnd(widget);
    }
    // A copy would send a second end for one begin.
    Gesture(const Gesture&) = delete;
    Gesture& operator=(const Gesture&) = delete;

private:
    ValueListener* listener;
    ValueWidget& widget;
};

}  // namespace

// A read-out's redrawAtNextRefresh moves oldValue off the value, so the next refresh draws; an
// unchanged value draws nothing.
void ValueWidget::refresh(PaintContext& context) {
    if (getValue() != oldValue) {
        draw(context);
        if (EditorWindow* window = getOwner()) window->noteDrawn(context, size);
    }
    oldValue = getValue();
}

// A burst of notches opens one gesture: later notches find gestureHeld set and send nothing.
void ValueWidget::holdGesture() {
    if (gestureHeld) return;
    gestureHeld = true;
    if (listener != nullptr) listener->onGestureBegin(*this);
}

// Does nothing when no burst is open, so the window may call it at any time.
void ValueWidget::endHeldGesture() {
    if (!gestureHeld) return;
    gestureHeld = false;
    if (listener != nullptr) listener->onGestureEnd(*this);
}

void ValueWidget::idleDuringDrag() {
    EditorWindow* window = getOwner();
    if (window == nullptr) return;
    // What the drag drew so far goes on the screen now, not when the button is released.
    window->showDrawnArea();
    // The drag loop keeps control until the button is released, so the host's idle work runs from
    // here meanwhile.
    if (WindowedEditor* editor = window->getEditor()) editor->pumpIdle();
}

// minTop and maxBottom turn window rows into slider rows by subtracting area.top: top 100, minPos
// 110, maxPos 190 and a handle 20 high give 10 and 110.
SliderWidget::SliderWidget(const Rect& area, ValueListener* valueListener, std::int32_t widgetTag,
                           std::int32_t minPosition, std::int32_t maxPosition,
                           ResourceBitmap* handle, ResourceBitmap* body, Point bodyStart,
                           std::int32_t sliderStyle)
    : ValueWidget(area, valueListener, widgetTag),
      handleBitmap(handle),
      bodyBitmap(body),
      handleWidth(handle != nullptr ? handle->width() : 0),
      handleHeight(handle != nullptr ? handle->height() : 0),
      bodyOffset(bodyStart),
      minPos(minPosition),
      maxPos(maxPosition),
      style(sliderStyle),
      handleTop(maxPosition),
      minTop(minPosition - area.top),
      maxBottom(maxPosition + handleHeight - area.top) {
    // Balanced by the releases in the destructor.
    retain(handleBitmap);
    retain(bodyBitmap);
}

SliderWidget::~SliderWidget() {
    release(handleBitmap);
    release(bodyBitmap);
}

void SliderWidget::draw(PaintContext& context) {
    const float shown = getValue();
    // A host may store any float as a parameter: the handle stays on the
    // track, and a value that is not a number draws like 0.
    const double position = std::isnan(shown) ? 0.0 : std::clamp(static_cast<double>(shown), 0.0, 1.0);
    // Without drawFlip a value of 1 gives fraction 0, the first row of the travel.
    const double fraction = (style & widget_style::drawFlip) != 0 ? position : 1.0 - position;

    const std::int32_t width = size.width();
    const std::int32_t height = size.height();
    // Body and handle are composed off screen and copied to the context in one blit at the end.
    OffscreenBuffer buffer(getOwner(), width, height, colors::black, Point{size.left, size.top});
    if (bodyBitmap != nullptr) bodyBitmap->draw(buffer, Rect(0, 0, width, height), bodyOffset);

    const auto range = static_cast<double>(maxPos - minPos);
    Rect handle;
    handle.left = handleOffset.h;
    handle.right = handle.left + handleWidth;
    // With range 80, fraction 0.75 gives row 60; a stored 0.7499999 gives 59.999992, which
    // truncates to 59 without the allowance and 60 with it.
    handle.top = static_cast<std::int32_t>(std::trunc(fraction * range + kRowTolerance)) + handleOffset.v;
    // The handle rectangle is kept between minTop and maxBottom, so the handle bitmap may be drawn
    // into a shorter rectangle.
    handle.top = std::max(handle.top, minTop);
    handle.bottom = std::min(handle.top + handleHeight, maxBottom);
    if (handleBitmap != nullptr) {
        if (transparentHandle) {
            handleBitmap->drawTransparent(buffer, handle, Point{});
        } else {
            handleBitmap->draw(buffer, handle, Point{});
        }
    }
    buffer.blitTo(context, size, Point{});

    // Back in window rows for mouseDown's grab area.
    handleTop = handle.top + size.top;
    // The raw float is recorded, even when NaN or outside 0 .. 1, because refresh compares the
    // stored value with it.
    oldValue = shown;
}

void SliderWidget::mouseDown(PaintContext& context, Point where) {
    if (!mouseEnabled) return;
    if (context.pointerButtons() == kLeftWithAlt) {
        const Gesture gesture(listener, *this);
        setValue(defaultValue);
        // Compares with the last drawn value, so a value set elsewhere but not yet drawn also
        // counts as a change.
        if (getValue() != oldValue && listener != nullptr) listener->onValueChanged(context, *this);
        return;
    }
    std::int32_t held = context.pointerButtons();
    if (!isTracking(held)) return;
    // Uses the handle position from the last draw; a press outside the handle does nothing.
    const Rect grabArea{size.left, handleTop, size.left + handleWidth, handleTop + handleHeight};
    if (!where.isInside(grabArea)) return;
    // A track without length has no value per pixel: nothing to follow.
    if (maxPos == minPos) return;

    const Gesture gesture(listener, *this);
    const auto range = static_cast<double>(maxPos - minPos);
    // Keeps the grabbed point under the pointer: a press 5 rows below the handle's top gives grip
    // 5.
    const std::int32_t grip = where.v - handleTop;
    double anchor = getValue();
    std::int32_t lastHeld = held;
    do {
        // The handle top's distance from minPos over the range: minPos 110, range 80, pointer at
        // 155 and grip 5 give 40 / 80 = 0.5.
        double next = static_cast<double>(where.v - minPos - grip) / range;
        if ((style & widget_style::trackFlip) != 0) next = 1.0 - next;
        // Anchor 0.5 and a pointer meaning 0.7 give 0.52.
        if ((held & buttons::shift) != 0) next = anchor + (next - anchor) / kFineAdjustment;
        next = std::clamp(next, 0.0, 1.0);
        setValue(static_cast<float>(next));
        if (getValue() != oldValue && listener != nullptr) listener->onValueChanged(context, *this);

        context.pointerPosition(where);
        idleDuringDrag();
        held = context.pointerButtons();
        // When the buttons change and Shift is held, the fine movement restarts from the current
        // value, so the handle does not jump.
        if (held != lastHeld && (held & buttons::shift) != 0) {
            anchor = getValue();
            lastHeld = held;
        }
    } while (isTracking(held));
}

void SliderWidget::doubleClicked(PaintContext& context, Point where) {
    if (!mouseEnabled) return;
    // With Alt the double-click acts as a press, which resets to the default when only left and
    // Alt are held.
    if ((context.pointerButtons() & buttons::alt) != 0) {
        mouseDown(context, where);
        return;
    }
    const Gesture gesture(listener, *this);
    setValue(loadedValue);
    if (getValue() != oldValue && listener != nullptr) listener->onValueChanged(context, *this);
}

bool SliderWidget::mouseWheel(PaintContext& context, Point, std::int32_t notches, std::int32_t modifiers) {
    if (!mouseEnabled || notches == 0) return false;
    const float shown = getValue();
    // Sanitised as in draw, so a NaN or out-of-range value steps from the track.
    const double current = std::isnan(shown) ? 0.0 : std::clamp(static_cast<double>(shown), 0.0, 1.0);
    const double step = (modifiers & buttons::shift) != 0 ? kFineWheelStep : kWheelStep;
    // From 0.995 one notch up gives 1.0 after the clamp; three notches with Shift add 0.003.
    const auto next = static_cast<float>(std::clamp(current + notches * step, 0.0, 1.0));
    // At an end no gesture is opened and the listener hears nothing.
    if (next == shown) return true;  // at the end already: the notches are spent all the same
    // Stays open across notches; the window closes it with endHeldGesture.
    holdGesture();
    setValue(next);
    if (getValue() != oldValue && listener != nullptr) listener->onValueChanged(context, *this);
    return true;
}

// With no listener, the read-out never reports a change.
ReadoutWidget::ReadoutWidget(const Rect& area, ResourceBitmap* background, std::int32_t readoutStyle)
    : ValueWidget(area, nullptr, 0), style(readoutStyle), backgroundBitmap(background) {
    retain(backgroundBitmap);
}

ReadoutWidget::~ReadoutWidget() { release(backgroundBitmap); }

// `text` must hold kTextSize characters. A converter that writes nothing leaves an empty string,
// and the last byte is forced to end the text.
void ReadoutWidget::formatText(float shown, char* text) const {
    if (textConverter != nullptr) {
        text[0] = '\0';
        textConverter(shown, text);
        text[kTextSize - 1] = '\0';
    } else {
        // Two decimals: 0.5 becomes "0.50".
        std::snprintf(text, kTextSize, "%2.2f", static_cast<double>(shown));
    }
}

void ReadoutWidget::draw(PaintContext& context) {
    const float shown = getValue();
    char text[kTextSize];
    formatText(shown, text);

    const bool bevelled = (style & (widget_style::sunken | widget_style::raised)) != 0;
    if (backgroundBitmap != nullptr) {
        backgroundBitmap->draw(context, size, backgroundOffset);
    } else {
        context.setFillColor(backColor);
        context.fillInterior(size);
        // A bevel replaces the plain border.
        if (!bevelled) {
            context.setStrokeColor(borderColor);
            context.strokeRect(size);
        }
    }
    if (bevelled) {
        // Sunken strokes the top and left edges in backColor and the bottom and right in
        // borderColor; raised swaps them.
        const bool sunken = (style & widget_style::sunken) != 0;
        context.setStrokeColor(sunken ? backColor : borderColor);
        context.moveTo({size.left, size.bottom});
        context.lineTo({size.left, size.top});
        context.lineTo({size.right + 1, size.top});
        context.setStrokeColor(sunken ? borderColor : backColor);
        context.moveTo({size.right, size.top + 1});
        context.lineTo({size.right, size.bottom});
        context.lineTo({size.left, size.bottom});
    }
    context.selectFont(fontId, 0);
    if ((style & widget_style::shadowText) != 0) {
        context.setTextColor(shadowColor);
        // The shadow goes one pixel right and down and is drawn first, so the text lies over it.
        Rect shadow = size;
        context.drawText(text, shadow.offset(1, 1), false, alignment);
    }
    context.setTextColor(foreColor);
    context.drawText(text, size, false, alignment);
    oldValue = shown;
}

void ReadoutWidget::changeColor(Color& setting, Color color) {
    // Only a real change forces a redraw; redrawAtNextRefresh sets oldValue to the value plus 0.1,
    // for example 0.6 for 0.5.
    if (!setting.sameAs(color)) redrawAtNextRefresh();
    setting = color;
}

void ReadoutWidget::setFontId(std::int32_t id) {
    if (id != fontId) redrawAtNextRefresh();
    fontId = id;
}

void ReadoutWidget::setForeColor(Color color) { changeColor(foreColor, color); }
void ReadoutWidget::setBackColor(Color color) { changeColor(backColor, color); }
void ReadoutWidget::setBorderColor(Color color) { changeColor(borderColor, color); }
void ReadoutWidget::setShadowColor(Color color) { changeColor(shadowColor, color); }

void ReadoutWidget::setAlignment(std::int32_t textAlignment) {
    if (textAlignment != alignment) redrawAtNextRefresh();
    alignment = textAlignment;
}

}  // namespace toolkit
