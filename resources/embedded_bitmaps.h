// The bitmap files linked into a Linux plug-in library: the same .bmp files
// that the Windows build compiles into its module resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace resources {

struct EmbeddedBitmap {
    std::int32_t id;            // 128 background, 129 slider track, 130 slider handle
    const unsigned char* data;  // the whole .bmp file
    std::size_t size;
};

// Defined once in each plug-in library by its generated resource table.
std::span<const EmbeddedBitmap> embeddedBitmaps();

}  // namespace resources
