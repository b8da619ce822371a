// Pictures for the toolkit's tests and benchmark, in place of the ones a
// plug-in library links: a test registers each picture by resource id.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/software_raster.h"

namespace toolkit_stand_ins {

// `loadBitmapResource(id)` answers a copy of `picture`, and
// `bitmapResourceSize(id)` its size, until the pictures are cleared.
void registerPicture(std::int32_t id, const toolkit::SoftwareRaster& picture);
void clearPictures();

// How many times a picture was loaded (found or not) since the program started.
std::size_t pictureLoads();

}  // namespace toolkit_stand_ins
