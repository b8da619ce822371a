/*
 * Draws into a raster of 32-bit pixels: rectangle fills, lines of any pen width under a
 * ScreenMapping, block copies with or without a keep mask, and text from an embedded font. Each
 * operation first clips its area to the raster in 64-bit spans, so int32 coordinates far outside
 * it neither overflow nor get walked pixel by pixel. A line is cut to a large square, described as
 * a LineWalk, and narrowed by binary search to the steps that can touch the raster before any
 * pixel is set. Both copies use copyArea, which bounds the block by both rasters at once.
 */
#include "toolkit/software_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "toolkit/embedded_fonts.h"

namespace toolkit {

namespace {

// Half-open span [begin, end) of one axis, wide enough for any int32 sums.
struct Span {
    std::int64_t begin;
    std::int64_t end;
    bool empty() const { return begin >= end; }
};

// The pixels of `rect` (right and bottom exclusive) that lie inside a raster.
struct ClippedArea {
    Span x;
    Span y;
    bool empty() const { return x.empty() || y.empty(); }
};

// Example: rect {-5, 2, 10, 8} on an 8 × 6 raster gives columns [0, 8) and rows [2, 6); a rect
// wholly outside gives an empty span.
ClippedArea clipToRaster(const Rect& rect, std::int32_t width, std::int32_t height) {
    return {{std::max<std::int64_t>(rect.left, 0), std::min<std::int64_t>(rect.right, width)},
            {std::max<std::int64_t>(rect.top, 0), std::min<std::int64_t>(rect.bottom, height)}};
}

// Back to int32 for the raster's own accessors; callers pass values already bounded by a clip, a
// copy area or a line's hit spans.
std::int32_t narrow(std::int64_t value) { return static_cast<std::int32_t>(value); }

// Endpoints beyond this are brought inside it before a line is walked, so the
// walk's products stay far inside 64 bits; it lies far outside any raster.
constexpr double kLineCoordinateLimit = 1 << 26;

// Cuts the segment a → b to the square ±kLineCoordinateLimit (Liang–Barsky).
// Answers false when the segment misses the square.
bool limitSegment(double& ax, double& ay, double& bx, double& by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    double enter = 0.0;
    double leave = 1.0;
    const double limit = kLineCoordinateLimit;
    const double directions[4] = {-dx, dx, -dy, dy};
    const double distances[4] = {ax + limit, limit - ax, ay + limit, limit - ay};
    for (int side = 0; side < 4; ++side) {
        // A side parallel to the segment: either the whole segment lies beyond that side's limit,
        // or it never crosses that side.
        if (directions[side] == 0.0) {
            if (distances[side] < 0.0) return false;
            continue;
        }
        // A negative direction means the segment enters through this side, so the latest entry
        // wins; otherwise it leaves there, and the earliest exit wins.
        const double t = distances[side] / directions[side];
        if (directions[side] < 0.0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
    }
    // Entry after exit: the segment passes beside the square.
    if (enter > leave) return false;
    // Both ends are computed from the original ax and ay, so the start is kept aside before ax and
    // ay are overwritten.
    const double startX = ax + enter * dx;
    const double startY = ay + enter * dy;
    bx = std::round(ax + leave * dx);
    by = std::round(ay + leave * dy);
    ax = std::round(startX);
    ay = std::round(startY);
    return true;
}

// One pixel of a one-pixel line per step along its major axis; the minor
// coordinate is the exact line's, rounded to the nearest pixel (a half away
// from the start).
struct LineWalk {
    std::int64_t majorStart;
    std::int64_t majorSign;
    std::int64_t minorStart;
    std::int64_t minorSign;
    std::int64_t minorDistance;  // |minor change| over the whole line
    std::int64_t steps;          // |major change|: pixels drawn, end excluded

    std::int64_t major(std::int64_t step) const { return majorStart + majorSign * step; }
    // round(step × minorDistance / steps) with halves going up, in integers: with steps 4 and
    // minorDistance 1, step 1 gives (2 + 4) / 8 = 0 and step 2 gives (4 + 4) / 8 = 1. steps is
    // never 0 here, because drawLine returns on a zero-length walk first.
    std::int64_t minor(std::int64_t step) const {
        return minorStart + minorSign * ((2 * step * minorDistance + steps) / (2 * steps));
    }
};

// Steps [begin, end) of the walk whose major coordinate lies in `allowed`.
Span stepsWithMajorIn(const LineWalk& walk, Span allowed) {
    // Solves majorStart + majorSign × step ∈ allowed for step: a start of −3 going right, with
    // allowed [0, 10) and 20 steps, gives [3, 13).
    const std::int64_t first = walk.majorSign > 0 ? allowed.begin - walk.majorStart
                                            : walk.majorStart - (allowed.end - 1);
    const std::int64_t last = walk.majorSign > 0 ? allowed.end - 1 - walk.majorStart
                                           : walk.majorStart - allowed.begin;
    return {std::max<std::int64_t>(first, 0), std::min(last + 1, walk.steps)};
}

// The first step of `steps` where `holds` fails; `holds` is true on a prefix.
template <typename Predicate>
std::int64_t endOfPrefix(Span steps, Predicate holds) {
    std::int64_t low = steps.begin;
    std::int64_t high = steps.end;
    // Binary search: when holds(middle) is true, the prefix reaches past middle. An empty span
    // answers steps.begin.
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (holds(middle))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Narrows `steps` to those whose minor coordinate lies in `allowed`; the
// minor coordinate moves monotonically, so they form one run.
Span stepsWithMinorIn(const LineWalk& walk, Span steps, Span allowed) {
    // The steps before the run: below the span for a rising minor coordinate, at or past its end
    // for a falling one.
    const auto shortOfSpan = [&](std::int64_t step) {
        const std::int64_t m = walk.minor(step);
        return walk.minorSign >= 0 ? m < allowed.begin : m >= allowed.end;
    };
    const auto insideSpan = [&](std::int64_t step) {
        const std::int64_t m = walk.minor(step);
        return m >= allowed.begin && m < allowed.end;
    };
    // Both predicates hold on a prefix only because minor() is monotonic; a line that misses the
    // span ends with begin == end.
    const std::int64_t begin = endOfPrefix(steps, shortOfSpan);
    return {begin, endOfPrefix({begin, steps.end}, insideSpan)};
}

std::uint8_t blendChannel(std::uint32_t over, std::uint32_t under, std::uint32_t coverage) {
    // Rounded weighted mean: over 255 on under 0 at coverage 128 gives (32640 + 127) / 255 = 128.
    return static_cast<std::uint8_t>((over * coverage + under * (255u - coverage) + 127u) / 255u);
}

std::uint32_t blend(Color over, std::uint32_t underPixel, std::uint8_t coverage) {
    const Color under = Color::fromPixel(underPixel);
    // The fourth component is 0, whatever the underlying pixel held there.
    return Color{blendChannel(over.red, under.red, coverage),
                 blendChannel(over.green, under.green, coverage),
                 blendChannel(over.blue, under.blue, coverage), 0}
        .pixel();
}

const GlyphImage& glyphFor(const EmbeddedFont& font, char character) {
    // The cast to unsigned char keeps bytes above 127 from going negative; codes outside the
    // font's range are drawn as '?'.
    const int code = static_cast<unsigned char>(character);
    const int shown = code >= kFirstGlyph && code <= kLastGlyph ? code : '?';
    return font.glyphs[shown - kFirstGlyph];
}

}  // namespace

void SoftwareRaster::fill(const Rect& area, Color color) {
    const ClippedArea clipped = clipToRaster(area, columns, rows);
    if (clipped.empty()) return;
    const std::uint32_t value = color.pixel();
    for (std::int64_t y = clipped.y.begin; y < clipped.y.end; ++y) {
        std::uint32_t* line = row(narrow(y));
        std::fill(line + clipped.x.begin, line + clipped.x.end, value);
    }
}

void SoftwareRaster::drawLine(Point from, Point to, const Pen& pen, const ScreenMapping& mapping) {
    double ax = from.h, ay = from.v, bx = to.h, by = to.v;
    const bool farOut = std::max({std::abs(ax), std::abs(ay), std::abs(bx), std::abs(by)}) >
                        kLineCoordinateLimit;
    // Only far-out endpoints are cut, so ordinary lines keep their exact integer ends.
    if (farOut && !limitSegment(ax, ay, bx, by)) return;

    const auto startX = static_cast<std::int64_t>(ax), startY = static_cast<std::int64_t>(ay);
    const std::int64_t dx = static_cast<std::int64_t>(bx) - startX;
    const std::int64_t dy = static_cast<std::int64_t>(by) - startY;
    // Ties go to x, so a 45° line steps along x.
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const std::int64_t majorChange = xMajor ? dx : dy;
    const std::int64_t minorChange = xMajor ? dy : dx;
    const LineWalk walk{xMajor ? startX : startY,
                        majorChange < 0 ? -1 : 1,
                        xMajor ? startY : startX,
                        minorChange < 0 ? -1 : 1,
                        std::abs(minorChange),
                        std::abs(majorChange)};
    // A zero-length line draws nothing, and the end pixel is never drawn.
    if (walk.steps == 0 || empty()) return;

    const std::int64_t width = std::clamp(pen.width, 1, kMaxPenWidth);
    // Example: width 4 covers x − 2 .. x + 1; width 1 covers x alone.
    const std::int64_t reachBefore = width / 2;  // pixels left of / above the line
    const std::int64_t reachAfter = (width - 1) / 2;
    // The raster's first and last pixel in the line's own coordinates.
    const bool scaled = mapping.scale != Scale();
    // A scaled line is in layout coordinates, so the raster's corner pixels are mapped back to
    // find the layout range the raster covers.
    const Point first = scaled ? mapping.toLayout(Point{0, 0}) : Point{};
    const Point last = scaled ? mapping.toLayout(Point{columns - 1, rows - 1}) : Point{columns - 1, rows - 1};
    // A pixel at x reaches x − reachBefore .. x + reachAfter, so it touches the raster when x lies
    // in [first − reachAfter, last + reachBefore].
    const Span columnsHit{first.h - reachAfter, std::int64_t{last.h} + 1 + reachBefore};
    const Span rowsHit{first.v - reachAfter, std::int64_t{last.v} + 1 + reachBefore};
    Span steps = stepsWithMajorIn(walk, xMajor ? columnsHit : rowsHit);
    steps = stepsWithMinorIn(walk, steps, xMajor ? rowsHit : columnsHit);

    const std::uint32_t value = pen.color.pixel();
    const bool dotted = pen.style == LineStyle::dotted;
    for (std::int64_t step = steps.begin; step < steps.end; ++step) {
        // Steps count from the line's start even after clipping, so the dot pattern does not shift
        // when part of the line lies off the raster.
        if (dotted && step % 2 != 0) continue;
        const std::int64_t x = xMajor ? walk.major(step) : walk.minor(step);
        const std::int64_t y = xMajor ? walk.minor(step) : walk.major(step);
        // With width 1 and no scaling the hit spans equal the raster, so every x and y left after
        // narrowing lies inside it.
        if (width == 1 && !scaled) {
            setPixel(narrow(x), narrow(y), value);
        } else {
            const Rect square{narrow(x - reachBefore), narrow(y - reachBefore), narrow(x + reachAfter + 1),
                              narrow(y + reachAfter + 1)};
            // The square is mapped edge by edge, so neighbouring steps' blocks meet without gaps
            // or overlaps; fill clips whatever lies outside the raster.
            fill(scaled ? mapping.toScreen(square) : square, pen.color);
        }
    }
}

namespace {

// The part of a block copy that lies inside both rasters: `columns`/`rows`
// are offsets from the block's top-left.
struct CopyArea {
    Span columns;
    Span rows;
    bool empty() const { return columns.empty() || rows.empty(); }
};

CopyArea copyArea(const Rect& destination, Point sourceOffset, std::int32_t destWidth,
                  std::int32_t destHeight, std::int32_t sourceWidth, std::int32_t sourceHeight) {
    const std::int64_t blockWidth = std::int64_t{destination.right} - destination.left;
    const std::int64_t blockHeight = std::int64_t{destination.bottom} - destination.top;
    // Per axis, the block offsets t with 0 ≤ t < block, 0 ≤ destStart + t < destSize and 0 ≤
    // sourceStart + t < sourceSize. Example: destination left −2, block 10, destination width 5,
    // source offset 0, source width 20 gives [2, 7), destination columns 0 .. 4.
    auto axis = [](std::int64_t block, std::int64_t destStart, std::int64_t destSize,
                   std::int64_t sourceStart, std::int64_t sourceSize) {
        return Span{std::max({std::int64_t{0}, -destStart, -sourceStart}),
                    std::min({block, destSize - destStart, sourceSize - sourceStart})};
    };
    return {axis(blockWidth, destination.left, destWidth, sourceOffset.h, sourceWidth),
            axis(blockHeight, destination.top, destHeight, sourceOffset.v, sourceHeight)};
}

}  // namespace

void SoftwareRaster::copyFrom(const SoftwareRaster& source, const Rect& destination,
                              Point sourceOffset) {
    const CopyArea area = copyArea(destination, sourceOffset, columns, rows, source.columns,
                                   source.rows);
    if (area.empty()) return;
    const std::int64_t count = area.columns.end - area.columns.begin;
    for (std::int64_t y = area.rows.begin; y < area.rows.end; ++y) {
        const std::uint32_t* from = source.row(narrow(sourceOffset.v + y)) + sourceOffset.h +
                                    area.columns.begin;
        std::uint32_t* into =
            row(narrow(destination.top + y)) + destination.left + area.columns.begin;
        // memmove: a raster may copy a block of itself onto an overlapping place.
        std::memmove(into, from, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
    }
}

void SoftwareRaster::copyMaskedFrom(const SoftwareRaster& source,
                                    std::span<const std::uint8_t> keepMask,
                                    const Rect& destination, Point sourceOffset) {
    // The mask needs one entry per source pixel, indexed like the source's storage; any other size
    // draws nothing.
    if (keepMask.size() != source.storage.size()) return;
    const CopyArea area = copyArea(destination, sourceOffset, columns, rows, source.columns,
                                   source.rows);
    if (area.empty()) return;
    for (std::int64_t y = area.rows.begin; y < area.rows.end; ++y) {
        const std::size_t sourceStart = source.index(narrow(sourceOffset.h + area.columns.begin),
                                                     narrow(sourceOffset.v + y));
        std::uint32_t* into =
            row(narrow(destination.top + y)) + destination.left + area.columns.begin;
        for (std::int64_t x = 0; x < area.columns.end - area.columns.begin; ++x) {
            const std::size_t at = sourceStart + static_cast<std::size_t>(x);
            // A nonzero mask entry leaves the destination pixel as it was.
            if (keepMask[at] == 0) into[x] = source.storage[at];
        }
    }
}

void SoftwareRaster::drawText(const EmbeddedFont& font, std::string_view text, Point origin,
                              Color color, const Rect& clip) {
    const ClippedArea visible = clipToRaster(clip, columns, rows);
    if (visible.empty()) return;
    std::int64_t penX = origin.h;
    for (const char character : text) {
        // Stops once the pen reaches the clip's right edge, so the rest of a long text is not
        // walked.
        if (penX >= visible.x.end) break;
        const GlyphImage& glyph = glyphFor(font, character);
        const std::int64_t glyphLeft = penX + glyph.left;
        // glyph.top counts upward from origin.v, so origin.v is the line the glyphs stand on.
        const std::int64_t glyphTop = std::int64_t{origin.v} - glyph.top;
        const std::uint8_t* coverage = font.coverage + glyph.offset;
        // Only the glyph's columns and rows inside the clip are visited, so no pixel needs its own
        // bounds check.
        const Span glyphColumns{std::max<std::int64_t>(visible.x.begin - glyphLeft, 0),
                                std::min<std::int64_t>(visible.x.end - glyphLeft, glyph.width)};
        const Span glyphRows{std::max<std::int64_t>(visible.y.begin - glyphTop, 0),
                             std::min<std::int64_t>(visible.y.end - glyphTop, glyph.height)};
        for (std::int64_t gy = glyphRows.begin; gy < glyphRows.end; ++gy) {
            std::uint32_t* line = row(narrow(glyphTop + gy));
            for (std::int64_t gx = glyphColumns.begin; gx < glyphColumns.end; ++gx) {
                // Coverage is row-major, glyph.width bytes per row, starting at glyph.offset in
                // the font's table.
                const std::uint8_t cover = coverage[gy * glyph.width + gx];
                if (cover == 0) continue;
                std::uint32_t& target = line[glyphLeft + gx];
                // Full coverage stores the colour outright; partial coverage blends it over the
                // pixel already there.
                target = cover == 255 ? color.pixel() : blend(color, target, cover);
            }
        }
        // The pen advances even for a glyph that was wholly clipped, so later glyphs keep their
        // places.
        penX += glyph.advance;
    }
}

std::int64_t textWidth(const EmbeddedFont& font, std::string_view text) {
    std::int64_t width = 0;
    // Uses the same glyph choice as drawText, so unknown characters measure as '?'; nothing is
    // clipped and the sum never stops early.
    for (const char character : text) width += glyphFor(font, character).advance;
    return width;
}

}  // namespace toolkit
