#include "toolkit/offscreen_buffer.h"

#include <algorithm>

#include "toolkit/editor_window.h"

namespace toolkit {

namespace {

std::int32_t bufferSide(std::int32_t requested) {
    return std::clamp(requested, 0, OffscreenBuffer::kMaxSide);
}

// The window that answers pointer polls made through the buffer: the owner's.
PlatformWindow* pointerWindowOf(const EditorWindow* owner) {
    return owner != nullptr ? owner->platformWindow() : nullptr;
}

}  // namespace

OffscreenBuffer::OffscreenBuffer(EditorWindow* owner, std::int32_t width, std::int32_t height,
                                 Color background)
    : detail::OwnedRaster{SoftwareRaster(bufferSide(width), bufferSide(height), background)},
      PaintContext(picture, pointerWindowOf(owner), owner) {
    setFillColor(background);
    setStrokeColor(background);
}

void OffscreenBuffer::blitTo(PaintContext& destination, const Rect& destRect, Point sourceOffset) {
    destination.surface().copyFrom(picture, destRect, sourceOffset);
}

}  // namespace toolkit
