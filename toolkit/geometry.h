// Rectangles and points in window pixels.
#pragma once

#include <algorithm>
#include <cstdint>

namespace toolkit {

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr Rect() = default;
    // The four edges, stored as given.
    constexpr Rect(std::int32_t leftEdge, std::int32_t topEdge, std::int32_t rightEdge,
                   std::int32_t bottomEdge)
        : left(leftEdge), top(topEdge), right(rightEdge), bottom(bottomEdge) {}

    // Two opposite corners in any order; the edges come out normalised.
    static constexpr Rect fromCorners(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                      std::int32_t y2) {
        return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    }

    constexpr std::int32_t width() const { return right - left; }
    constexpr std::int32_t height() const { return bottom - top; }

    constexpr Rect& offset(std::int32_t dx, std::int32_t dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The part of `area` inside (0, 0, width, height), for copying a picture to a
// window of either size; empty (left >= right or top >= bottom) when nothing overlaps.
constexpr Rect clippedToSize(const Rect& area, std::int32_t width, std::int32_t height) {
    return {std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, width),
            std::min(area.bottom, height)};
}

// A picture's width and height in pixels.
struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend constexpr bool operator==(const Size&, const Size&) = default;
};

struct Point {
    std::int32_t h = 0;  // x
    std::int32_t v = 0;  // y

    // Both edges count as inside: a rectangle of width w answers for w + 1 columns.
    constexpr bool isInside(const Rect& rect) const {
        return h >= rect.left && h <= rect.right && v >= rect.top && v <= rect.bottom;
    }

    friend constexpr bool operator==(const Point&, const Point&) = default;
};

}  // namespace toolkit
