// An editor draws at a scale: its layout is in layout pixels (the editor at
// 100 %), and each layout pixel covers a block of screen pixels. One scale per
// open editor, in whole percent from 100 to 400. The picture generator maps
// its drawings with the same functions, so the edges the widgets draw and the
// edges drawn into the pictures land on the same screen pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "toolkit/geometry.h"

namespace toolkit {

inline constexpr std::int32_t kMinScalePercent = 100;
inline constexpr std::int32_t kMaxScalePercent = 400;

namespace detail {

constexpr std::int64_t floorDivide(std::int64_t numerator, std::int64_t denominator) {
    const std::int64_t quotient = numerator / denominator;
    return quotient * denominator > numerator ? quotient - 1 : quotient;
}

constexpr std::int32_t clampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

}  // namespace detail

class Scale {
public:
    constexpr Scale() = default;  // 100 %
    // Whole percent, brought into 100 .. 400.
    constexpr explicit Scale(std::int32_t percent) : value(std::clamp(percent, kMinScalePercent, kMaxScalePercent)) {}

    // A factor as hosts and systems give it (2.0 for 200 %), rounded to whole
    // percent. What is not a sane factor (NaN, infinite, 0 or negative) is
    // 100 %; anything else is brought into 100 % .. 400 %.
    static Scale fromFactor(double factor) {
        if (!(factor > 0.0) || !std::isfinite(factor)) return Scale();
        const double percent = std::clamp(factor * 100.0, double{kMinScalePercent}, double{kMaxScalePercent});
        return Scale(static_cast<std::int32_t>(std::lround(percent)));
    }

    constexpr std::int32_t percent() const { return value; }
    constexpr double factor() const { return value / 100.0; }

    // The screen pixel where layout pixel `layout` starts (a halfway start
    // rounds up). Layout pixel k covers screen pixels toScreen(k) ..
    // toScreen(k + 1) - 1, so edges map with the same function.
    constexpr std::int32_t toScreen(std::int32_t layout) const {
        return detail::clampToInt32(detail::floorDivide(std::int64_t{layout} * value + 50, 100));
    }
    // The layout pixel whose block holds screen pixel `screen`.
    constexpr std::int32_t toLayout(std::int32_t screen) const {
        return detail::clampToInt32(detail::floorDivide(std::int64_t{screen} * 100 + 49, value));
    }
    // Each edge mapped: the screen pixels the layout rectangle's pixels cover.
    constexpr Rect toScreen(const Rect& area) const {
        return {toScreen(area.left), toScreen(area.top), toScreen(area.right), toScreen(area.bottom)};
    }
    constexpr Size toScreen(Size size) const { return {toScreen(size.width), toScreen(size.height)}; }
    constexpr Point toLayout(Point screen) const { return {toLayout(screen.h), toLayout(screen.v)}; }

    friend constexpr bool operator==(const Scale&, const Scale&) = default;

private:
    std::int32_t value = kMinScalePercent;
};

// Layout coordinates relative to `origin` (a layout point) mapped to screen
// coordinates relative to the screen pixel where `origin` starts: a picture
// drawn for part of the window lines up with what is drawn around it.
struct ScreenMapping {
    constexpr ScreenMapping() = default;
    constexpr explicit ScreenMapping(Scale mappingScale, Point layoutOrigin = {})
        : scale(mappingScale), origin(layoutOrigin) {}

    Scale scale;
    Point origin;

    constexpr std::int32_t x(std::int32_t layout) const { return along(layout, origin.h); }
    constexpr std::int32_t y(std::int32_t layout) const { return along(layout, origin.v); }
    constexpr Point toScreen(Point layout) const { return {x(layout.h), y(layout.v)}; }
    constexpr Rect toScreen(const Rect& area) const { return {x(area.left), y(area.top), x(area.right), y(area.bottom)}; }
    constexpr Point toLayout(Point screen) const {
        return {backAlong(screen.h, origin.h), backAlong(screen.v, origin.v)};
    }

private:
    constexpr std::int32_t along(std::int32_t layout, std::int32_t start) const {
        return detail::clampToInt32(std::int64_t{scale.toScreen(detail::clampToInt32(std::int64_t{start} + layout))} -
                                    scale.toScreen(start));
    }
    constexpr std::int32_t backAlong(std::int32_t screen, std::int32_t start) const {
        const std::int64_t absolute = std::int64_t{screen} + scale.toScreen(start);
        return detail::clampToInt32(std::int64_t{scale.toLayout(detail::clampToInt32(absolute))} - start);
    }
};

static_assert(Scale(150).toScreen(1) == 2 && Scale(150).toScreen(2) == 3 && Scale(150).toScreen(-1) == -1);
static_assert(Scale(150).toLayout(1) == 0 && Scale(150).toLayout(2) == 1 && Scale(150).toLayout(-1) == -1);
static_assert(Scale(200).toScreen(Rect{10, 184, 40, 198}) == Rect{20, 368, 80, 396});
static_assert(Scale(1000).percent() == 400 && Scale(0).percent() == 100);

}  // namespace toolkit
