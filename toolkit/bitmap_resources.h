// Loads one of the plug-in library's bitmap resources (128 background, 129
// slider track, 130 slider handle) by id. Linux libraries carry the pictures
// linked in; Windows libraries carry them as bitmap resources of the module.
#pragma once

#include <cstdint>

#include "toolkit/software_raster.h"

namespace toolkit {

// Fills `image` with the picture whose id is the low 16 bits of `id`; answers
// false and leaves `image` empty when the library has no such picture.
bool loadBitmapResource(std::int32_t id, SoftwareRaster& image);

}  // namespace toolkit
