// A picture from the plug-in library's bitmap resources, shared by
// reference count: whoever keeps a pointer retains it and releases it when
// it lets go; the creator holds the first reference.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/geometry.h"
#include "toolkit/software_raster.h"

namespace toolkit {

class PaintContext;

class ResourceBitmap {
public:
    // Loads the picture whose id is the low 16 bits of `resourceId`; a
    // missing picture gives a bitmap of 0 × 0 that draws nothing.
    explicit ResourceBitmap(std::int32_t resourceId);
    // A bitmap of the given size without a picture: it draws nothing.
    ResourceBitmap(std::int32_t width, std::int32_t height);

    ResourceBitmap(const ResourceBitmap&) = delete;
    ResourceBitmap& operator=(const ResourceBitmap&) = delete;

    void retain();
    // Drops one reference; the last one destroys the bitmap.
    void release();

    // Copies width(rect) × height(rect) pixels starting at `offset` in the
    // picture to the top-left of `rect` in the context.
    void draw(PaintContext& context, const Rect& rect, Point offset);
    // The same, but pure white pixels (the transparency key) of the picture
    // leave the context's pixels unchanged. The mask of white pixels is made
    // on the first transparent draw and kept.
    void drawTransparent(PaintContext& context, const Rect& rect, Point offset);

    std::int32_t width() const { return columns; }
    std::int32_t height() const { return rows; }
    std::int32_t resourceId() const { return id; }
    bool hasImage() const { return !image.empty(); }
    bool hasTransparencyMask() const { return maskMade; }

private:
    ~ResourceBitmap() = default;

    std::int32_t id;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::int32_t references = 1;
    SoftwareRaster image;
    std::vector<std::uint8_t> keyMask;  // 1 where the picture shows the transparency key
    bool maskMade = false;
};

}  // namespace toolkit
