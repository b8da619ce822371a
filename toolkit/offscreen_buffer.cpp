#include "toolkit/offscreen_buffer.h"

#include <algorithm>
#include <new>

#include "toolkit/editor_window.h"

namespace toolkit {

namespace {

std::int32_t bufferSide(std::int32_t requested) {
    return std::clamp(requested, 0, OffscreenBuffer::kMaxSide);
}

ScreenMapping mappingOf(const EditorWindow* owner, Point origin) {
    return ScreenMapping(owner != nullptr ? owner->scale() : Scale(), origin);
}

// The buffer's picture; without memory for it the buffer is empty and draws
// nothing, so the editor goes on instead of throwing into the host.
SoftwareRaster makePicture(const ScreenMapping& mapping, std::int32_t width, std::int32_t height, Color background) {
    try {
        return SoftwareRaster(bufferSide(mapping.x(width)), bufferSide(mapping.y(height)), background);
    } catch (const std::bad_alloc&) {
        return SoftwareRaster();
    }
}

// The window that answers pointer polls made through the buffer: the owner's.
PlatformWindow* pointerWindowOf(const EditorWindow* owner) {
    return owner != nullptr ? owner->platformWindow() : nullptr;
}

// The layout pixels of `requested` (from `start`) that `screen` pixels hold.
std::int32_t layoutLength(Scale scale, std::int32_t start, std::int32_t screen, std::int32_t requested) {
    return std::clamp(requested, 0, scale.toLayout(scale.toScreen(start) + screen) - start);
}

FontCache* fontsOf(EditorWindow* owner) { return owner != nullptr ? &owner->fonts() : nullptr; }

}  // namespace

OffscreenBuffer::OffscreenBuffer(EditorWindow* owner, std::int32_t width, std::int32_t height,
                                 Color background, Point origin)
    : detail::OwnedRaster{makePicture(mappingOf(owner, origin), width, height, background)},
      PaintContext(picture, pointerWindowOf(owner), owner, mappingOf(owner, origin), fontsOf(owner)),
      columns(picture.empty() ? 0 : layoutLength(mapping().scale, origin.h, picture.width(), width)),
      rows(picture.empty() ? 0 : layoutLength(mapping().scale, origin.v, picture.height(), height)) {
    setFillColor(background);
    setStrokeColor(background);
}

void OffscreenBuffer::blitTo(PaintContext& destination, const Rect& destRect, Point sourceOffset) {
    destination.surface().copyFrom(picture, destination.mapping().toScreen(destRect),
                                   mapping().toScreen(sourceOffset));
}

}  // namespace toolkit
