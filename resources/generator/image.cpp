/*
 * Implements the picture type: per-channel colour arithmetic that rounds and clamps, and
 * layout-pixel drawing calls that convert their edges to screen pixels through the picture's Scale
 * before writing. Every layout call ends in blendRect and then blendScreen, and paste goes through
 * setScreen; both screen writers drop pixels outside the picture.
 */
#include "resources/generator/image.h"

#include <algorithm>
#include <cmath>

namespace generator {
namespace {

// Rounds to the nearest integer, then clamps, so 255 × 1.06 = 270.3 becomes 255 and -0.4 becomes
// 0.
std::uint8_t channel(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

// At t = 0.5 between 0 and 255 the channel is 127.5, which lround rounds away from zero to 128; at
// t = 1.0 the result is exactly b.
Rgb mix(Rgb a, Rgb b, double t) {
    return {channel(a.red + (b.red - a.red) * t), channel(a.green + (b.green - a.green) * t),
            channel(a.blue + (b.blue - a.blue) * t)};
}

Rgb scaled(Rgb color, double factor) {
    return {channel(color.red * factor), channel(color.green * factor),
            channel(color.blue * factor)};
}

Image::Image(int width, int height, Scale scale, Rgb fillColor)
    : layoutColumns(width),
      layoutRows(height),
      pictureScale(scale),
      columns(scale.toScreen(width)),
      rows(scale.toScreen(height)),
      pixels(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), fillColor) {}

void Image::setScreen(int x, int y, Rgb color) {
    if (containsScreen(x, y)) pixels[index(x, y)] = color;
}

void Image::blendScreen(int x, int y, Rgb color, double alpha) {
    if (containsScreen(x, y)) pixels[index(x, y)] = mix(pixels[index(x, y)], color, alpha);
}

void Image::set(int x, int y, Rgb color) { fill(x, y, x + 1, y + 1, color); }

void Image::fill(int x0, int y0, int x1, int y1, Rgb color) {
    blendRect(x0, y0, x1, y1, color, 1.0);
}

// Both edges go through toScreen separately, so a rectangle ending at layout x and one starting
// there meet on the same screen column, with no gap and no overlap at any scale.
void Image::blendRect(int x0, int y0, int x1, int y1, Rgb color, double alpha) {
    for (int y = pictureScale.toScreen(y0); y < pictureScale.toScreen(y1); ++y)
        for (int x = pictureScale.toScreen(x0); x < pictureScale.toScreen(x1); ++x) blendScreen(x, y, color, alpha);
}

void Image::horizontalLine(int x0, int x1, int y, Rgb color, double alpha) {
    blendRect(x0, y, x1, y + 1, color, alpha);
}

void Image::verticalLine(int x, int y0, int y1, Rgb color, double alpha) {
    blendRect(x, y0, x + 1, y1, color, alpha);
}

// Copies screen pixels one to one without rescaling; only the corner is mapped from layout to
// screen.
void Image::paste(const Image& source, int x, int y) {
    const int left = pictureScale.toScreen(x);
    const int top = pictureScale.toScreen(y);
    for (int row = 0; row < source.screenHeight(); ++row)
        for (int column = 0; column < source.screenWidth(); ++column)
            setScreen(left + column, top + row, source.atScreen(column, row));
}

}  // namespace generator
