// A picture being drawn by the generator at one scale: 8 bits per channel,
// rows top to bottom. Its drawing operations take layout pixels (the editor
// at 100 %) and cover the screen pixels each layout pixel stands for, mapped
// exactly as the editor maps its widgets; lettering and curved edges are
// drawn screen pixel by screen pixel through the `screen` operations.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/plugin_faces.h"
#include "toolkit/scale.h"

namespace generator {

using resources::Rgb;
using toolkit::Scale;

// a at t = 0, b at t = 1.
Rgb mix(Rgb a, Rgb b, double t);
// Scales the channels: below 1 darker, above 1 lighter (clamped).
Rgb scaled(Rgb color, double factor);

class Image {
public:
    // A picture of width × height layout pixels at `scale`.
    Image(int width, int height, Scale scale = {}, Rgb fill = {0, 0, 0});

    // Layout size and scale.
    int width() const { return layoutColumns; }
    int height() const { return layoutRows; }
    Scale scale() const { return pictureScale; }

    // Screen pixels, as the library carries them.
    int screenWidth() const { return columns; }
    int screenHeight() const { return rows; }
    bool containsScreen(int x, int y) const { return x >= 0 && y >= 0 && x < columns && y < rows; }
    Rgb atScreen(int x, int y) const { return pixels[index(x, y)]; }
    // Pixels outside the picture are ignored by every drawing operation.
    void setScreen(int x, int y, Rgb color);
    void blendScreen(int x, int y, Rgb color, double alpha);

    // The rest take layout pixels. Half-open: columns x0 .. x1 - 1, rows y0 .. y1 - 1.
    void set(int x, int y, Rgb color);
    void fill(int x0, int y0, int x1, int y1, Rgb color);
    void blendRect(int x0, int y0, int x1, int y1, Rgb color, double alpha);
    void horizontalLine(int x0, int x1, int y, Rgb color, double alpha = 1.0);
    void verticalLine(int x, int y0, int y1, Rgb color, double alpha = 1.0);
    // Copies `source` (drawn at the same scale) with its top-left corner at (x, y).
    void paste(const Image& source, int x, int y);

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x);
    }

    int layoutColumns;
    int layoutRows;
    Scale pictureScale;
    int columns;
    int rows;
    std::vector<Rgb> pixels;
};

}  // namespace generator
