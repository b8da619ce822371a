#include "toolkit/offscreen_buffer.h"

#include <algorithm>
#include <new>

#include "toolkit/editor_window.h"

namespace toolkit {

namespace {

std::int32_t bufferSide(std::int32_t requested) {
    return std::clamp(requested, 0, OffscreenBuffer::kMaxSide);
}

// The buffer's picture; without memory for it the buffer is empty and draws
// nothing, so the editor goes on instead of throwing into the host.
SoftwareRaster makePicture(std::int32_t width, std::int32_t height, Color background) {
    try {
        return SoftwareRaster(bufferSide(width), bufferSide(height), background);
    } catch (const std::bad_alloc&) {
        return SoftwareRaster();
    }
}

// The window that answers pointer polls made through the buffer: the owner's.
PlatformWindow* pointerWindowOf(const EditorWindow* owner) {
    return owner != nullptr ? owner->platformWindow() : nullptr;
}

}  // namespace

OffscreenBuffer::OffscreenBuffer(EditorWindow* owner, std::int32_t width, std::int32_t height,
                                 Color background)
    : detail::OwnedRaster{makePicture(width, height, background)},
      PaintContext(picture, pointerWindowOf(owner), owner) {
    setFillColor(background);
    setStrokeColor(background);
}

void OffscreenBuffer::blitTo(PaintContext& destination, const Rect& destRect, Point sourceOffset) {
    destination.surface().copyFrom(picture, destRect, sourceOffset);
}

}  // namespace toolkit
