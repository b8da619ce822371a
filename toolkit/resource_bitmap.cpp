#include "toolkit/resource_bitmap.h"

#include <algorithm>
#include <new>

#include "resources/drawn_scales.h"
#include "toolkit/bitmap_resources.h"
#include "toolkit/paint_context.h"
#include "toolkit/picture_scaling.h"

namespace toolkit {
namespace {

// The library's pictures in use, linked through nextShared; a handful at most.
// Read and changed under SharedPicturesLock only.
ResourceBitmap* firstShared = nullptr;

// The picture at a drawn scale (other than 100 %) from its 100 % picture
// `base`: the library's packed picture of that scale, else `base` enlarged.
SoftwareRaster pictureAtDrawnScale(std::int32_t resourceId, const SoftwareRaster& base, Scale scale) {
    SoftwareRaster picture;
    const auto packed = pictureData(resources::packedPictureId(resourceId & 0xFFFF, scale.percent()));
    if (!packed.empty() && unpackPicture(packed, base, scale, picture)) return picture;
    return enlargePicture(base, scale);
}

}  // namespace

ResourceBitmap* ResourceBitmap::shared(std::int32_t resourceId, Scale scale) {
    const Key key = keyOf(resourceId, scale);
    const SharedPicturesLock lock;
    for (ResourceBitmap* bitmap = firstShared; bitmap != nullptr; bitmap = bitmap->nextShared) {
        if (keyOf(bitmap->id, bitmap->pictureScale) == key) {
            ++bitmap->references;
            return bitmap;
        }
    }
    // Loaded under the lock, so two threads asking at once load it once.
    auto* bitmap = new ResourceBitmap(resourceId, scale);
    bitmap->nextShared = firstShared;
    firstShared = bitmap;
    return bitmap;
}

Size ResourceBitmap::sizeOf(std::int32_t resourceId) { return bitmapResourceSize(resourceId); }

ResourceBitmap::ResourceBitmap(std::int32_t resourceId, Scale scale) : id(resourceId), pictureScale(scale) {
    SoftwareRaster base;
    if (!loadBitmapResource(resourceId, base)) return;
    columns = base.width();
    rows = base.height();
    if (scale == Scale()) {
        image = std::move(base);
        return;
    }
    // Between two drawn scales, the larger one filtered down.
    const Scale drawn(resources::drawnScaleFor(scale.percent()));
    SoftwareRaster picture = pictureAtDrawnScale(resourceId, base, drawn);
    image = drawn == scale ? std::move(picture) : reducePicture(picture, {columns, rows}, drawn, scale);
}

ResourceBitmap::ResourceBitmap(std::int32_t width, std::int32_t height)
    : id(0), columns(std::max(width, 0)), rows(std::max(height, 0)) {}

void ResourceBitmap::retain() {
    const SharedPicturesLock lock;
    ++references;
}

void ResourceBitmap::release() {
    {
        const SharedPicturesLock lock;
        if (--references > 0) return;
        for (ResourceBitmap** link = &firstShared; *link != nullptr; link = &(*link)->nextShared) {
            if (*link == this) {
                *link = nextShared;
                break;
            }
        }
    }
    delete this;  // no other reference, and no longer found by shared()
}

void ResourceBitmap::draw(PaintContext& context, const Rect& rect, Point offset) {
    if (image.empty()) return;
    context.surface().copyFrom(image, context.mapping().toScreen(rect), ScreenMapping{pictureScale}.toScreen(offset));
}

bool ResourceBitmap::makeTransparencyMask() {
    const SharedPicturesLock lock;
    if (maskMade) return true;
    try {
        keyMask.resize(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
    } catch (const std::bad_alloc&) {
        return false;
    }
    constexpr std::uint32_t key = colors::transparencyKey.pixel();
    std::transform(image.pixels(), image.pixels() + keyMask.size(), keyMask.begin(),
                   [](std::uint32_t pixel) { return std::uint8_t{pixel == key}; });
    maskMade = true;
    return true;
}

void ResourceBitmap::drawTransparent(PaintContext& context, const Rect& rect, Point offset) {
    if (image.empty()) return;
    // Without memory for the mask it is drawn as nothing this time; the next draw tries again.
    if (!makeTransparencyMask()) return;
    // Made once and never changed after: read without the lock.
    context.surface().copyMaskedFrom(image, keyMask, context.mapping().toScreen(rect),
                                     ScreenMapping{pictureScale}.toScreen(offset));
}

bool ResourceBitmap::hasTransparencyMask() const {
    const SharedPicturesLock lock;
    return maskMade;
}

}  // namespace toolkit
