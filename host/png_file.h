// Pictures the host grabbed from an editor window, and writing them as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// width × height pixels of 0x00RRGGBB, rows top to bottom.
struct RgbPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    friend bool operator==(const RgbPicture&, const RgbPicture&) = default;
};

// Writes an 8-bit RGB PNG; on failure answers false with `error` set and
// leaves no half-written file behind.
bool writePng(const std::string& path, const RgbPicture& picture, std::string& error);

// Reads an 8-bit RGB or RGBA PNG (alpha dropped); for tests and tools.
bool readPng(const std::string& path, RgbPicture& picture, std::string& error);

}  // namespace host
