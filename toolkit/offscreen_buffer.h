// A paint context on a picture of its own: a widget composes its whole area
// here and copies it to the window in one step, so nothing flickers.
#pragma once

#include <cstdint>

#include "toolkit/paint_context.h"

namespace toolkit {

namespace detail {
// Holds the buffer's raster so that it exists before the PaintContext base
// that draws on it.
struct OwnedRaster {
    SoftwareRaster picture;
};
}  // namespace detail

class OffscreenBuffer : private detail::OwnedRaster, public PaintContext {
public:
    // Largest side of a buffer in screen pixels; larger requests are cut to
    // it, since no editor is anywhere near that size.
    static constexpr std::int32_t kMaxSide = 2048;

    // A width × height picture (layout pixels) in `background`, with the fill
    // and stroke colours set to it (an empty one that draws nothing when
    // memory is short). `owner` is the editor window the picture is meant
    // for: its window answers the pointer polls, and the picture has its
    // scale and fonts. `origin` is where in the window the picture will be
    // shown: its screen pixels are then those the window has there.
    OffscreenBuffer(EditorWindow* owner, std::int32_t width, std::int32_t height, Color background,
                    Point origin = {});

    // Copies the pixels of `destRect` (in `destination`'s layout pixels)
    // from the buffer starting at `sourceOffset` (the buffer's own) to the
    // top-left of `destRect` in `destination`.
    void blitTo(PaintContext& destination, const Rect& destRect, Point sourceOffset);

    // In layout pixels.
    std::int32_t width() const { return columns; }
    std::int32_t height() const { return rows; }

private:
    std::int32_t columns;
    std::int32_t rows;
};

}  // namespace toolkit
