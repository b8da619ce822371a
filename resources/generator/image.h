// A picture being drawn by the generator: 8 bits per channel, rows top to
// bottom, with the few drawing operations the pictures need.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/plugin_faces.h"

namespace generator {

using resources::Rgb;

// a at t = 0, b at t = 1.
Rgb mix(Rgb a, Rgb b, double t);
// Scales the channels: below 1 darker, above 1 lighter (clamped).
Rgb scaled(Rgb color, double factor);

class Image {
public:
    Image(int width, int height, Rgb fill = {0, 0, 0});

    int width() const { return columns; }
    int height() const { return rows; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < columns && y < rows; }

    Rgb at(int x, int y) const { return pixels[index(x, y)]; }
    // Pixels outside the picture are ignored by every drawing operation.
    void set(int x, int y, Rgb color);
    void blend(int x, int y, Rgb color, double alpha);

    // Half-open: columns x0 .. x1 - 1, rows y0 .. y1 - 1.
    void fill(int x0, int y0, int x1, int y1, Rgb color);
    void blendRect(int x0, int y0, int x1, int y1, Rgb color, double alpha);
    void horizontalLine(int x0, int x1, int y, Rgb color, double alpha = 1.0);
    void verticalLine(int x, int y0, int y1, Rgb color, double alpha = 1.0);
    // Copies `source` with its top-left corner at (x, y).
    void paste(const Image& source, int x, int y);

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>(x);
    }

    int columns;
    int rows;
    std::vector<Rgb> pixels;
};

}  // namespace generator
