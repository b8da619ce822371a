/*
 * Carries out PaintContext's drawing by passing each call to the SoftwareRaster, with layout
 * coordinates turned into screen pixels through the context's mapping. Lines, pixels and fills use
 * the pen, fill and text state that the setters keep. drawText takes its glyphs from the context's
 * FontCache when there is one, and otherwise from the 100 % tables. Pointer polls go to the
 * platform window.
 */
#include "toolkit/paint_context.h"

#include <algorithm>
#include <limits>

#include "toolkit/embedded_fonts.h"
#include "toolkit/font_cache.h"
#include "toolkit/platform_window.h"

namespace toolkit {

namespace {

// Edges near the int32 limits saturate instead of wrapping around.
std::int32_t clampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Rounds towards minus infinity, so a text wider than its box overhangs both
// sides alike whatever the sign.
std::int64_t halfRoundedDown(std::int64_t value) {
    // Example: -3 gives -((1 + 3) / 2) = -2, which is floor(-1.5); 3 gives 1.
    return value >= 0 ? value / 2 : -((1 - value) / 2);
}

}  // namespace

PaintContext::PaintContext(SoftwareRaster& surface, PlatformWindow* window, EditorWindow* owner,
                           const ScreenMapping& mapping, FontCache* fonts)
    : target(&surface), platformWindow(window), ownerWindow(owner), screenMapping(mapping), fontCache(fonts) {}

PaintContext::~PaintContext() = default;

void PaintContext::moveTo(Point where) { position = where; }

void PaintContext::lineTo(Point where) {
    target->drawLine(position, where, pen, screenMapping);
    // The position moves even when nothing was drawn, so calls chain from one end to the next.
    position = where;
}

void PaintContext::polyline(std::span<const Point> points) {
    // An empty span draws nothing and keeps the current position.
    if (points.empty()) return;
    moveTo(points.front());
    for (const Point& point : points.subspan(1)) lineTo(point);
}

void PaintContext::strokeRect(const Rect& rect) {
    // The last segment ends at the corner the first one drew, so all four corners are drawn; the
    // position ends at top-left.
    moveTo({rect.left, rect.top});
    lineTo({rect.right, rect.top});
    lineTo({rect.right, rect.bottom});
    lineTo({rect.left, rect.bottom});
    lineTo({rect.left, rect.top});
}

void PaintContext::fillInterior(const Rect& rect) {
    constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    // Here left + 1 or top + 1 would overflow.
    if (rect.left == largest || rect.top == largest) return;  // no interior column or row
    target->fill(screenMapping.toScreen(Rect{rect.left + 1, rect.top + 1, rect.right, rect.bottom}), fill);
}

void PaintContext::drawPixel(Point where, Color color) {
    // At 100 % a layout pixel is one screen pixel; at other scales it covers a block that is
    // filled.
    if (screenMapping.scale == Scale()) {
        target->setPixel(where.h, where.v, color.pixel());
        return;
    }
    const auto after = [](std::int32_t edge) { return clampToInt32(std::int64_t{edge} + 1); };
    target->fill(screenMapping.toScreen(Rect{where.h, where.v, after(where.h), after(where.v)}), color);
}

void PaintContext::setStrokeColor(Color color) { pen.color = color; }

void PaintContext::setLineWidth(std::int32_t width) {
    requestedLineWidth = width;
    pen.width = width;
}

void PaintContext::setLineStyle(std::int32_t style) {
    requestedLineStyle = style;
    // The requested value is kept for lineStyle() even when the pen falls back to solid.
    pen.style = style == lineStyles::dotted ? LineStyle::dotted : LineStyle::solid;
}

void PaintContext::setFillColor(Color color) { fill = color; }

void PaintContext::setTextColor(Color color) { text = color; }

void PaintContext::selectFont(std::int32_t id, std::int32_t size) {
    selectedFontId = id >= 0 && id < kFontCount ? id : 0;
    // The size is stored only; drawText always uses the id's table glyphs.
    selectedFontSize = size != 0 ? size : embeddedFont(selectedFontId).pixelSize;
}

void PaintContext::drawText(std::string_view line, const Rect& rect, bool opaque,
                            std::int32_t alignment) {
    // Laid out in screen pixels, with the glyphs of the context's scale.
    const EmbeddedFont& font = fontCache != nullptr ? fontCache->font(selectedFontId) : embeddedFont(selectedFontId);
    Rect layoutBox = rect;
    // Any alignment other than centre or right moves the left edge one layout pixel inwards before
    // mapping.
    if (alignment != textAlignment::centre && alignment != textAlignment::right)
        layoutBox.left = clampToInt32(std::int64_t{layoutBox.left} + 1);
    const Rect box = screenMapping.toScreen(layoutBox);

    const std::int64_t lineWidth = textWidth(font, line);
    const std::int64_t lineHeight = font.ascent + font.descent;
    std::int64_t x = box.left;
    if (alignment == textAlignment::centre)
        x += halfRoundedDown(std::int64_t{box.right} - box.left - lineWidth);
    else if (alignment == textAlignment::right)
        x = std::int64_t{box.right} - lineWidth;
    const std::int64_t top =
        box.top + halfRoundedDown(std::int64_t{box.bottom} - box.top - lineHeight);

    if (opaque) {
        // The background is limited to the part of the text's box that lies inside `box`.
        const Rect textBox{clampToInt32(std::max<std::int64_t>(x, box.left)),
                           clampToInt32(std::max<std::int64_t>(top, box.top)),
                           clampToInt32(std::min<std::int64_t>(x + lineWidth, box.right)),
                           clampToInt32(std::min<std::int64_t>(top + lineHeight, box.bottom))};
        target->fill(textBox, fill);
    }
    // The baseline sits `ascent` below the centred top, and `box` is passed as the clip.
    target->drawText(font, line, {clampToInt32(x), clampToInt32(top + font.ascent)}, text, box);
}

std::int32_t PaintContext::pointerButtons() {
    return platformWindow != nullptr ? platformWindow->pointerButtons() : 0;
}

void PaintContext::pointerPosition(Point& where) {
    // The window reports screen pixels, which are turned back into layout pixels.
    if (platformWindow != nullptr) where = screenMapping.scale.toLayout(platformWindow->pointerPosition());
}

}  // namespace toolkit
