#include "toolkit/resource_bitmap.h"

#include <algorithm>
#include <new>

#include "toolkit/bitmap_resources.h"
#include "toolkit/paint_context.h"

namespace toolkit {

ResourceBitmap::ResourceBitmap(std::int32_t resourceId) : id(resourceId) {
    if (loadBitmapResource(resourceId, image)) {
        columns = image.width();
        rows = image.height();
    } else {
        image = SoftwareRaster();
    }
}

ResourceBitmap::ResourceBitmap(std::int32_t width, std::int32_t height)
    : id(0), columns(std::max(width, 0)), rows(std::max(height, 0)) {}

void ResourceBitmap::retain() { ++references; }

void ResourceBitmap::release() {
    if (--references <= 0) delete this;
}

void ResourceBitmap::draw(PaintContext& context, const Rect& rect, Point offset) {
    if (image.empty()) return;
    context.surface().copyFrom(image, rect, offset);
}

void ResourceBitmap::drawTransparent(PaintContext& context, const Rect& rect, Point offset) {
    if (image.empty()) return;
    if (!maskMade) {
        try {
            keyMask.resize(static_cast<std::size_t>(image.width()) *
                           static_cast<std::size_t>(image.height()));
        } catch (const std::bad_alloc&) {
            return;  // drawn as nothing this time; the next draw tries again
        }
        const std::uint32_t key = colors::transparencyKey.pixel();
        std::transform(image.pixels(), image.pixels() + keyMask.size(), keyMask.begin(),
                       [key](std::uint32_t pixel) { return std::uint8_t{pixel == key}; });
        maskMade = true;
    }
    context.surface().copyMaskedFrom(image, keyMask, rect, offset);
}

}  // namespace toolkit
