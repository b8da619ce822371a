// The drawing state of one paint, press or refresh: colours, pen, font and a
// current position, bound to the raster it draws on. A context is made for
// one operation and dropped right after, so no state carries from one paint
// to the next. Everything it takes is in layout pixels; its mapping says
// which screen pixels of the raster they cover, and its fonts are the glyph
// tables of that scale.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "toolkit/color.h"
#include "toolkit/geometry.h"
#include "toolkit/scale.h"
#include "toolkit/software_raster.h"

namespace toolkit {

class EditorWindow;
class FontCache;
class PlatformWindow;

// Horizontal placement of `drawText`; any other value aligns left.
namespace textAlignment {
inline constexpr std::int32_t left = 0;
inline constexpr std::int32_t centre = 1;
inline constexpr std::int32_t right = 2;
}  // namespace textAlignment

// Values of `setLineStyle`; any other value is solid.
namespace lineStyles {
inline constexpr std::int32_t solid = 0;
inline constexpr std::int32_t dotted = 1;
}  // namespace lineStyles

class PaintContext {
public:
    // `window` answers the pointer polls (may be null: no buttons, position
    // unchanged); `owner` is the editor window the context was made for.
    // `fonts` (of the mapping's scale) may be null: the 100 % tables.
    PaintContext(SoftwareRaster& surface, PlatformWindow* window, EditorWindow* owner,
                 const ScreenMapping& mapping = {}, FontCache* fonts = nullptr);
    virtual ~PaintContext();

    PaintContext(const PaintContext&) = delete;
    PaintContext& operator=(const PaintContext&) = delete;

    void moveTo(Point where);
    // Draws from the current position to `where` with the stroke pen, `where`
    // itself not drawn; `where` becomes the current position.
    void lineTo(Point where);
    // An open line through `points` with the stroke pen.
    void polyline(std::span<const Point> points);
    // The outline of columns left..right and rows top..bottom, both ends included.
    void strokeRect(const Rect& rect);
    // Fills columns left + 1 .. right − 1 and rows top + 1 .. bottom − 1.
    void fillInterior(const Rect& rect);
    void drawPixel(Point where, Color color);

    void setStrokeColor(Color color);
    void setLineWidth(std::int32_t width);
    void setLineStyle(std::int32_t style);
    void setFillColor(Color color);
    void setTextColor(Color color);

    // Font `id` of the font table (outside 0..6: font 0) at `size` pixels
    // (0: the table size of the id). Glyphs always come at the id's table
    // size; other sizes are stored and answered by `fontSize` only.
    void selectFont(std::int32_t id, std::int32_t size);
    // One line of text in the text colour, vertically centred in `rect`;
    // alignment 1 centres it, 2 aligns it right, any other value aligns it
    // left at left + 1. `opaque` fills the text's box with the fill colour
    // first. Nothing outside `rect` is touched.
    void drawText(std::string_view text, const Rect& rect, bool opaque, std::int32_t alignment);

    // Buttons and modifier keys held now (bits in toolkit::buttons), 0 without a window.
    std::int32_t pointerButtons();
    // Writes the pointer position in window coordinates (layout pixels);
    // without a window `where` stays as it is.
    void pointerPosition(Point& where);

    SoftwareRaster& surface() { return *target; }
    EditorWindow* owner() { return ownerWindow; }
    PlatformWindow* window() { return platformWindow; }
    const ScreenMapping& mapping() const { return screenMapping; }
    FontCache* fonts() const { return fontCache; }

    Color strokeColor() const { return pen.color; }
    Color fillColor() const { return fill; }
    Color textColor() const { return text; }
    std::int32_t lineWidth() const { return requestedLineWidth; }
    std::int32_t lineStyle() const { return requestedLineStyle; }
    std::int32_t fontId() const { return selectedFontId; }
    std::int32_t fontSize() const { return selectedFontSize; }
    Point currentPosition() const { return position; }

private:
    SoftwareRaster* target;
    PlatformWindow* platformWindow;
    EditorWindow* ownerWindow;
    ScreenMapping screenMapping;
    FontCache* fontCache;

    Pen pen;
    std::int32_t requestedLineWidth = 1;
    std::int32_t requestedLineStyle = lineStyles::solid;
    Color fill = colors::black;
    Color text = colors::white;
    std::int32_t selectedFontId = 0;
    std::int32_t selectedFontSize = 0;
    Point position;
};

}  // namespace toolkit
