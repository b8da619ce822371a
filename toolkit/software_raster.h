// A picture in memory: width × height pixels of 0x00RRGGBB, rows top to
// bottom. Every drawing of the editor lands in one of these, and each
// platform only shows its pixels, so all platforms show the same picture.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/color.h"
#include "toolkit/geometry.h"

namespace toolkit {

class SoftwareRaster {
public:
    SoftwareRaster() = default;
    SoftwareRaster(std::int32_t width, std::int32_t height, Color background = colors::black)
        : columns(width > 0 ? width : 0),
          rows(height > 0 ? height : 0),
          storage(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows),
                  background.pixel()) {}

    std::int32_t width() const { return columns; }
    std::int32_t height() const { return rows; }
    bool empty() const { return storage.empty(); }
    bool contains(std::int32_t x, std::int32_t y) const {
        return x >= 0 && y >= 0 && x < columns && y < rows;
    }

    // Row-major pixels, `width()` per row, no padding.
    const std::uint32_t* pixels() const { return storage.data(); }
    std::uint32_t* pixels() { return storage.data(); }
    const std::uint32_t* row(std::int32_t y) const { return storage.data() + index(0, y); }
    std::uint32_t* row(std::int32_t y) { return storage.data() + index(0, y); }

    // Pixels outside the raster read as black and are not written.
    std::uint32_t pixel(std::int32_t x, std::int32_t y) const {
        return contains(x, y) ? storage[index(x, y)] : 0u;
    }
    void setPixel(std::int32_t x, std::int32_t y, std::uint32_t value) {
        if (contains(x, y)) storage[index(x, y)] = value;
    }

private:
    std::size_t index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>(x);
    }

    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::vector<std::uint32_t> storage;
};

}  // namespace toolkit
