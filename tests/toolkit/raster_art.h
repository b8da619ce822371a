// Small rasters as rows of characters, so a test shows the picture it expects.
#pragma once

#include <string>
#include <vector>

#include "toolkit/software_raster.h"

namespace toolkit_testing {

// '.' for black, '#' for white, 'r', 'g', 'b' for the pure colours, '?' for any other.
inline std::vector<std::string> art(const toolkit::SoftwareRaster& raster) {
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < raster.height(); ++y) {
        std::string line;
        for (std::int32_t x = 0; x < raster.width(); ++x) {
            switch (raster.pixel(x, y)) {
                case 0x000000: line += '.'; break;
                case 0xFFFFFF: line += '#'; break;
                case 0xFF0000: line += 'r'; break;
                case 0x00FF00: line += 'g'; break;
                case 0x0000FF: line += 'b'; break;
                default: line += '?'; break;
            }
        }
        rows.push_back(line);
    }
    return rows;
}

// Counts the pixels of `value` in the raster.
inline int countPixels(const toolkit::SoftwareRaster& raster, std::uint32_t value) {
    int count = 0;
    for (std::int32_t y = 0; y < raster.height(); ++y)
        for (std::int32_t x = 0; x < raster.width(); ++x) count += raster.pixel(x, y) == value;
    return count;
}

}  // namespace toolkit_testing
