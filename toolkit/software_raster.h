// A picture in memory: width × height pixels of 0x00RRGGBB, rows top to
// bottom. Every drawing of the editor lands in one of these, and each
// platform only shows its pixels, so all platforms show the same picture.
//
// Every drawing operation clips to the raster: coordinates of any size or
// sign are safe and only the pixels inside are touched.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "toolkit/color.h"
#include "toolkit/geometry.h"
#include "toolkit/scale.h"

namespace toolkit {

struct EmbeddedFont;

enum class LineStyle { solid, dotted };

// How a line is stroked: its colour, its width in pixels and its style.
struct Pen {
    Color color = colors::white;
    std::int32_t width = 1;
    LineStyle style = LineStyle::solid;
};

class SoftwareRaster {
public:
    // Wider pens are drawn as this width, which already covers any editor.
    static constexpr std::int32_t kMaxPenWidth = 255;

    SoftwareRaster() = default;
    SoftwareRaster(std::int32_t width, std::int32_t height, Color background = colors::black)
        : columns(width > 0 ? width : 0),
          rows(height > 0 ? height : 0),
          storage(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows),
                  background.pixel()) {}

    std::int32_t width() const { return columns; }
    std::int32_t height() const { return rows; }
    bool empty() const { return storage.empty(); }
    bool contains(std::int32_t x, std::int32_t y) const {
        return x >= 0 && y >= 0 && x < columns && y < rows;
    }
    // The whole raster as a rectangle (right and bottom exclusive).
    Rect bounds() const { return {0, 0, columns, rows}; }

    // Row-major pixels, `width()` per row, no padding.
    const std::uint32_t* pixels() const { return storage.data(); }
    std::uint32_t* pixels() { return storage.data(); }
    const std::uint32_t* row(std::int32_t y) const { return storage.data() + index(0, y); }
    std::uint32_t* row(std::int32_t y) { return storage.data() + index(0, y); }

    // Pixels outside the raster read as black and are not written.
    std::uint32_t pixel(std::int32_t x, std::int32_t y) const {
        return contains(x, y) ? storage[index(x, y)] : 0u;
    }
    void setPixel(std::int32_t x, std::int32_t y, std::uint32_t value) {
        if (contains(x, y)) storage[index(x, y)] = value;
    }

    // Fills columns left .. right − 1 and rows top .. bottom − 1.
    void fill(const Rect& area, Color color);

    // A line from `from` towards `to`, `to` itself not drawn. Each pixel of the
    // one-pixel line becomes a width × width square centred on it (the extra
    // pixel of an even width lies left and above); a dotted line draws every
    // other step, starting with the first. Given a mapping, the line and its
    // pen are in layout pixels and each square covers its screen pixels.
    void drawLine(Point from, Point to, const Pen& pen, const ScreenMapping& mapping = {});

    // Copies width(destination) × height(destination) pixels whose top-left
    // is `sourceOffset` in `source` to the top-left of `destination`. Pixels
    // whose source or destination lies outside its raster are skipped.
    void copyFrom(const SoftwareRaster& source, const Rect& destination, Point sourceOffset);
    // The same, but leaves the destination unchanged wherever `keepMask`
    // (one byte per source pixel, same layout as the source) is non-zero.
    // A mask of the wrong size copies nothing.
    void copyMaskedFrom(const SoftwareRaster& source, std::span<const std::uint8_t> keepMask,
                        const Rect& destination, Point sourceOffset);

    // Draws `text` on one line with its baseline at `origin.v`, the pen
    // starting at `origin.h`: each glyph's grey coverage blends `color` into
    // the picture. Only pixels inside `clip` (right and bottom exclusive) are
    // touched. Characters outside ' ' .. '~' are drawn as '?'.
    void drawText(const EmbeddedFont& font, std::string_view text, Point origin, Color color,
                  const Rect& clip);

private:
    std::size_t index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>(x);
    }

    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::vector<std::uint32_t> storage;
};

// Horizontal space `text` takes in `font`: the sum of the glyphs' advances.
std::int64_t textWidth(const EmbeddedFont& font, std::string_view text);

}  // namespace toolkit
