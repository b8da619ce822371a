// Decodes a whole .bmp file in memory into a software raster.
#pragma once

#include <span>

#include "toolkit/software_raster.h"

namespace toolkit {

// Reads uncompressed 8-bit palette and 24-bit files, rows bottom-up or
// top-down. Answers false and leaves `image` empty for anything else, and for
// a malformed or truncated file; never reads outside `file`.
bool decodeBmp(std::span<const unsigned char> file, SoftwareRaster& image);

// The size decodeBmp would give, from the headers alone (nothing is
// allocated); 0 × 0 for a file whose headers it refuses.
Size bmpSize(std::span<const unsigned char> file);

}  // namespace toolkit
