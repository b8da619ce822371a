// Loads one of the plug-in library's bitmap resources (128 background, 129
// slider track, 130 slider handle) by id. Linux libraries carry the pictures
// linked in; Windows libraries carry them as bitmap resources of the module,
// and the packed pictures of the other drawn scales as data resources. Each
// platform binding also provides the lock of the library's shared pictures.
#pragma once

#include <cstdint>
#include <span>

#include "toolkit/geometry.h"
#include "toolkit/software_raster.h"

namespace toolkit {

// Fills `image` with the picture whose id is the low 16 bits of `id`; answers
// false and leaves `image` empty when the library has no such picture.
bool loadBitmapResource(std::int32_t id, SoftwareRaster& image);

// The size of that picture, read from its header without loading its pixels;
// 0 × 0 when the library has no such picture.
Size bitmapResourceSize(std::int32_t id);

// The bytes of the library's packed picture `id` (resources/drawn_scales.h),
// where it lies in the library; empty when it has none.
std::span<const unsigned char> pictureData(std::int32_t id);

// Held while the library's pictures are shared out, loaded, masked or let go:
// some hosts drive the editors of two instances from different interface
// threads. No audio path ever takes it.
class SharedPicturesLock {
public:
    SharedPicturesLock();   // waits until the lock is free
    ~SharedPicturesLock();  // frees it
    SharedPicturesLock(const SharedPicturesLock&) = delete;
    SharedPicturesLock& operator=(const SharedPicturesLock&) = delete;
};

}  // namespace toolkit
