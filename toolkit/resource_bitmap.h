// A picture from the plug-in library's bitmap resources at one scale, shared
// by reference count: whoever keeps a pointer retains it and releases it when
// it lets go. A library holds each picture at each scale at most once, and
// only while an editor uses it: instances whose editors are closed hold no
// pictures. Sizes and drawing positions are in layout pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/geometry.h"
#include "toolkit/scale.h"
#include "toolkit/software_raster.h"

namespace toolkit {

class PaintContext;

class ResourceBitmap {
public:
    // The library's bitmap of the picture whose id is the low 16 bits of
    // `resourceId` at `scale`, with one reference for the caller. The first
    // caller loads it, later ones share it while any reference is held, and
    // the last release destroys it. At a drawn scale the library's own
    // picture of that scale is unpacked; between two, the larger is filtered
    // down; a library without pictures at other scales has its 100 % picture
    // enlarged. A missing picture gives a bitmap of 0 × 0 that draws
    // nothing. Throws std::bad_alloc when a new bitmap finds no memory. Safe
    // from any interface thread.
    static ResourceBitmap* shared(std::int32_t resourceId, Scale scale = {});
    // The picture's size in layout pixels (its size at 100 %), read without
    // loading it (0 × 0 if missing).
    static Size sizeOf(std::int32_t resourceId);

    // A bitmap of the given size without a picture, of its own (not
    // shared): it draws nothing. The creator holds the first reference.
    ResourceBitmap(std::int32_t width, std::int32_t height);

    ResourceBitmap(const ResourceBitmap&) = delete;
    ResourceBitmap& operator=(const ResourceBitmap&) = delete;

    void retain();
    // Drops one reference; the last one destroys the bitmap.
    void release();

    // Copies the pixels of `rect` (the context's layout pixels) from the
    // picture starting at `offset` (the picture's) to the top-left of `rect`.
    void draw(PaintContext& context, const Rect& rect, Point offset);
    // The same, but pure white pixels (the transparency key) of the picture
    // leave the context's pixels unchanged. The mask of white pixels is made
    // on the first transparent draw and kept.
    void drawTransparent(PaintContext& context, const Rect& rect, Point offset);

    std::int32_t width() const { return columns; }
    std::int32_t height() const { return rows; }
    Scale scale() const { return pictureScale; }
    std::int32_t resourceId() const { return id; }
    bool hasImage() const { return !image.empty(); }
    bool hasTransparencyMask() const;

private:
    // What tells the library's pictures apart: the low 16 bits of the
    // resource id, and the scale.
    struct Key {
        std::int32_t resource = 0;
        Scale scale;
        friend bool operator==(const Key&, const Key&) = default;
    };
    static Key keyOf(std::int32_t resourceId, Scale scale) { return {resourceId & 0xFFFF, scale}; }

    ResourceBitmap(std::int32_t resourceId, Scale scale);  // loads the picture
    ~ResourceBitmap() = default;

    // Makes the mask unless it exists; false when there is no memory for it.
    bool makeTransparencyMask();

    std::int32_t id;
    Scale pictureScale;
    std::int32_t columns = 0;  // layout pixels
    std::int32_t rows = 0;
    // The fields below change under the shared pictures' lock only.
    std::int32_t references = 1;
    ResourceBitmap* nextShared = nullptr;  // the next in the library's list of shared pictures
    bool maskMade = false;
    std::vector<std::uint8_t> keyMask;  // 1 where the picture shows the transparency key
    // Loaded by the constructor and never changed: drawn from any thread.
    SoftwareRaster image;  // screen pixels at the scale
};

}  // namespace toolkit
