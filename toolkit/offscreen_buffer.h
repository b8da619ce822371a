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
    // Largest side of a buffer; larger requests are cut to it, since no
    // editor is anywhere near that size.
    static constexpr std::int32_t kMaxSide = 2048;

    // A width × height picture in `background`, with the fill and stroke
    // colours set to it (an empty one that draws nothing when memory is short). `owner` is the editor window the picture is meant
    // for; its window answers the pointer polls.
    OffscreenBuffer(EditorWindow* owner, std::int32_t width, std::int32_t height,
                    Color background);

    // Copies width(destRect) × height(destRect) pixels starting at
    // `sourceOffset` in the buffer to the top-left of `destRect` in `destination`.
    void blitTo(PaintContext& destination, const Rect& destRect, Point sourceOffset);

    std::int32_t width() const { return picture.width(); }
    std::int32_t height() const { return picture.height(); }
};

}  // namespace toolkit
