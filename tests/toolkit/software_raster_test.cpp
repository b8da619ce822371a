/*
 * Tests the pixel primitives of SoftwareRaster and the Rect and Point helpers beneath them: lines
 * with pen widths and styles, half-open fills, block copies with and without a keep mask, and text
 * blended by coverage. Lines, fills and text are checked as whole pictures through art(). Copies
 * are checked pixel by pixel against expectedAfterCopy, which recomputes each pixel in 64-bit
 * arithmetic without any clipping. Many cases place coordinates at kMin and kMax, so clipping must
 * work without overflow and only pixels inside the raster may change.
 */
#include "toolkit/software_raster.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/toolkit/raster_art.h"
#include "toolkit/embedded_fonts.h"

namespace toolkit {
namespace {

using toolkit_testing::art;
using Art = std::vector<std::string>;

// Ends of the int32 range, used for coordinates that would overflow any unchecked width or offset
// sum.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// fromCorners swaps reversed corners into order. isInside counts a point on the right or bottom
// edge as inside, unlike the half-open fill below.
TEST(Geometry, CornersAreNormalisedAndBothEdgesCountAsInside) {
    EXPECT_EQ(Rect::fromCorners(40, 198, 10, 184), (Rect{10, 184, 40, 198}));
    const Rect readout{10, 184, 40, 198};
    const struct {
        Point where;
        bool inside;
    } cases[] = {{{40, 198}, true}, {{10, 184}, true},  {{41, 198}, false},
                 {{40, 199}, false}, {{9, 190}, false}, {{25, 183}, false}};
    for (const auto& pointCase : cases)
        EXPECT_EQ(pointCase.where.isInside(readout), pointCase.inside)
            << pointCase.where.h << "," << pointCase.where.v;
}

// clippedToSize intersects an area with 0..width by 0..height. The kMin/kMax case must come out as
// the whole size rather than wrapping.
TEST(Geometry, ClippedToSizeKeepsOnlyTheOverlap) {
    const struct {
        Rect area;
        Rect clipped;
    } cases[] = {
        {{10, 20, 30, 40}, {10, 20, 30, 40}},        // inside: unchanged
        {{-5, -7, 500, 300}, {0, 0, 400, 200}},      // larger than the size on every side
        {{kMin, kMin, kMax, kMax}, {0, 0, 400, 200}},  // extreme edges do not overflow
    };
    for (const auto& clipCase : cases)
        EXPECT_EQ(clippedToSize(clipCase.area, 400, 200), clipCase.clipped);
    // Wholly outside: empty, so a caller copies nothing.
    const Rect outside = clippedToSize({410, 5, 420, 50}, 400, 200);
    // A rect wholly to the right clips to left ≥ right, which reads as empty.
    EXPECT_GE(outside.left, outside.right);
}

// One drawLine call and the picture it must leave on a black 8 × 5 raster.
struct LineCase {
    const char* name;
    Point from;
    Point to;
    std::int32_t width;
    LineStyle style;
    Art expected;
};

// One-pixel lines step along their longer axis; the end point is never drawn.
const std::vector<LineCase> kLineCases = {
    {"rightwards", {1, 1}, {5, 1}, 1, LineStyle::solid,
     {"........", ".####...", "........", "........", "........"}},
    {"leftwards", {5, 1}, {1, 1}, 1, LineStyle::solid,
     {"........", "..####..", "........", "........", "........"}},
    {"downwards", {2, 0}, {2, 4}, 1, LineStyle::solid,
     {"..#.....", "..#.....", "..#.....", "..#.....", "........"}},
    {"diagonal", {0, 0}, {4, 4}, 1, LineStyle::solid,
     {"#.......", ".#......", "..#.....", "...#....", "........"}},
    {"shallow", {0, 0}, {7, 2}, 1, LineStyle::solid,
     {"##......", "..####..", "......#.", "........", "........"}},
    {"dotted", {0, 2}, {8, 2}, 1, LineStyle::dotted,
     {"........", "........", "#.#.#.#.", "........", "........"}},
    {"width 3 centred", {1, 2}, {5, 2}, 3, LineStyle::solid,
     {"........", "######..", "######..", "######..", "........"}},
    {"width 2 leans up and left", {2, 2}, {4, 2}, 2, LineStyle::solid,
     {"........", ".###....", ".###....", "........", "........"}},
    {"width 0 is one pixel", {1, 4}, {3, 4}, 0, LineStyle::solid,
     {"........", "........", "........", "........", ".##....."}},
    {"zero length draws nothing", {3, 3}, {3, 3}, 1, LineStyle::solid,
     {"........", "........", "........", "........", "........"}},
    // Clipping: coordinates of any size, only the pixels inside are touched.
    {"across the whole int range", {kMin, 2}, {kMax, 2}, 1, LineStyle::solid,
     {"........", "........", "########", "........", "........"}},
    {"huge diagonal", {-1000000000, -1000000000}, {1000000000, 1000000000}, 1, LineStyle::solid,
     {"#.......", ".#......", "..#.....", "...#....", "....#..."}},
    {"from the far corner inwards", {kMax, kMax}, {kMin, kMin}, 1, LineStyle::solid,
     {"#.......", ".#......", "..#.....", "...#....", "....#..."}},
    {"leaves at the right", {7, 4}, {100, 4}, 1, LineStyle::solid,
     {"........", "........", "........", "........", ".......#"}},
    {"enters from below", {3, 50}, {3, 0}, 1, LineStyle::solid,
     {"........", "...#....", "...#....", "...#....", "...#...."}},
    {"passes above", {-3, -3}, {20, -1}, 1, LineStyle::solid,
     {"........", "........", "........", "........", "........"}},
    {"passes beside", {10, 0}, {10, 4}, 1, LineStyle::solid,
     {"........", "........", "........", "........", "........"}},
    {"wide pen outside reaches in", {-100, 2}, {-50, 2}, kMax, LineStyle::solid,
     {"########", "########", "########", "########", "########"}},
    {"wide pen at the corner", {kMin, kMin}, {0, 0}, 4, LineStyle::solid,
     {"#.......", "........", "........", "........", "........"}},
};

// In kLineCases, an odd width is centred on each drawn pixel, so width 3 from (1,2) to (5,2)
// covers columns 0–5 and rows 1–3. An even width leans up and left, so width 2 over pixels 2–3
// covers columns 1–3 and rows 1–2. The end point stays undrawn even for far-off lines: the width-4
// pen from kMin stops at (-1,-1) and reaches only (0,0).
TEST(SoftwareRasterLine, DrawsEachCaseExactly) {
    for (const LineCase& line : kLineCases) {
        SoftwareRaster raster(8, 5);
        raster.drawLine(line.from, line.to, {colors::white, line.width, line.style});
        EXPECT_EQ(art(raster), line.expected) << line.name;
    }
}

// Fills are half-open, so {1,1,3,3} covers columns and rows 1–2 only. Inverted or off-raster rects
// paint nothing, and kMin/kMax edges clip without overflow.
TEST(SoftwareRasterFill, FillsHalfOpenAreaClippedToTheRaster) {
    const struct {
        Rect area;
        Art expected;
    } cases[] = {
        {{1, 1, 3, 3}, {"......", ".##...", ".##...", "......"}},
        {{-5, -5, 2, 2}, {"##....", "##....", "......", "......"}},
        {{5, 2, kMax, kMax}, {"......", "......", ".....#", ".....#"}},
        {{kMin, kMin, kMax, kMax}, {"######", "######", "######", "######"}},
        {{3, 3, 1, 1}, {"......", "......", "......", "......"}},
        {{6, 0, 10, 4}, {"......", "......", "......", "......"}},
        {{kMax, kMax, kMin, kMin}, {"......", "......", "......", "......"}},
    };
    for (const auto& fillCase : cases) {
        SoftwareRaster raster(6, 4);
        raster.fill(fillCase.area, colors::white);
        EXPECT_EQ(art(raster), fillCase.expected)
            << fillCase.area.left << "," << fillCase.area.top << "," << fillCase.area.right << ","
            << fillCase.area.bottom;
    }
}

// Each pixel holds 1 + x + 100·y; for example, (2,1) holds 103. Every source pixel is therefore
// distinct and non-zero, and a 0 in the destination means nothing was copied there.
SoftwareRaster numberedPicture(std::int32_t width, std::int32_t height) {
    SoftwareRaster picture(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            picture.setPixel(x, y, static_cast<std::uint32_t>(1 + x + 100 * y));
    return picture;
}

// What a block copy must give, pixel by pixel, without any clipping arithmetic.
std::uint32_t expectedAfterCopy(const SoftwareRaster& source, const Rect& destination,
                                Point offset, std::int64_t x, std::int64_t y) {
    const std::int64_t blockX = x - destination.left;
    const std::int64_t blockY = y - destination.top;
    const std::int64_t sourceX = offset.h + blockX;
    const std::int64_t sourceY = offset.v + blockY;
    const bool inBlock = blockX >= 0 && blockY >= 0 &&
                         blockX < std::int64_t{destination.right} - destination.left &&
                         blockY < std::int64_t{destination.bottom} - destination.top;
    const bool inSource =
        sourceX >= 0 && sourceY >= 0 && sourceX < source.width() && sourceY < source.height();
    return inBlock && inSource
               ? source.pixel(static_cast<std::int32_t>(sourceX), static_cast<std::int32_t>(sourceY))
               : 0u;
}

// A destination block and the source position read by the block's top-left corner.
struct CopyCase {
    Rect destination;
    Point offset;
};

// Blocks at and beyond every edge of source and destination.
const CopyCase kCopyCases[] = {
    {{0, 0, 4, 3}, {0, 0}},         {{1, 1, 4, 3}, {1, 0}},
    {{-2, -1, 3, 2}, {0, 0}},       {{3, 2, 9, 9}, {0, 0}},
    {{0, 0, 6, 5}, {-2, -1}},       {{0, 0, 6, 5}, {2, 1}},
    {{0, 0, 6, 5}, {4, 3}},         {{5, 4, 6, 5}, {3, 2}},
    {{6, 5, 9, 9}, {0, 0}},         {{0, 0, 6, 5}, {kMin, kMin}},
    {{0, 0, 6, 5}, {kMax, kMax}},   {{kMin, kMin, kMax, kMax}, {0, 0}},
    {{kMin, kMin, kMax, kMax}, {kMin, kMin}}, {{kMax, kMax, kMin, kMin}, {0, 0}},
    {{-3, -3, 3, 3}, {kMax, 0}},    {{2, 2, 3, 3}, {-1, 0}},
};

// Each case runs both copyFrom and copyMaskedFrom with 12 zeros, one per pixel of the 4 × 3
// source. Zero means copy, so both results must match the reference.
TEST(SoftwareRasterCopy, CopiesExactlyTheOverlapOfBothRasters) {
    const SoftwareRaster source = numberedPicture(4, 3);
    for (const CopyCase& copy : kCopyCases) {
        SoftwareRaster plain(6, 5);
        plain.copyFrom(source, copy.destination, copy.offset);
        SoftwareRaster masked(6, 5);
        const std::vector<std::uint8_t> keepNothing(12, 0);
        masked.copyMaskedFrom(source, keepNothing, copy.destination, copy.offset);
        for (std::int32_t y = 0; y < 5; ++y)
            for (std::int32_t x = 0; x < 6; ++x) {
                const std::uint32_t expected =
                    expectedAfterCopy(source, copy.destination, copy.offset, x, y);
                ASSERT_EQ(plain.pixel(x, y), expected)
                    << "at " << x << "," << y << " rect " << copy.destination.left << ","
                    << copy.destination.top << " offset " << copy.offset.h << "," << copy.offset.v;
                ASSERT_EQ(masked.pixel(x, y), expected) << "masked at " << x << "," << y;
            }
    }
}

// Copying the row one pixel right within itself gives 1,1,2,3,4: each source pixel is read before
// it is overwritten, rather than the first value being smeared along.
TEST(SoftwareRasterCopy, OverlappingCopyWithinOneRaster) {
    SoftwareRaster raster = numberedPicture(5, 1);
    raster.copyFrom(raster, {1, 0, 5, 1}, {0, 0});
    EXPECT_EQ(std::vector<std::uint32_t>(raster.pixels(), raster.pixels() + 5),
              (std::vector<std::uint32_t>{1, 1, 2, 3, 4}));
}

// A mask value of 1 keeps the destination pixel, so only the middle one turns red. A two-entry
// mask for a three-pixel source copies nothing.
TEST(SoftwareRasterCopy, MaskKeepsTheDestinationAndAWrongSizedMaskCopiesNothing) {
    SoftwareRaster source(3, 1, colors::red);
    SoftwareRaster raster(3, 1, colors::blue);
    const std::vector<std::uint8_t> keepOuter = {1, 0, 1};
    raster.copyMaskedFrom(source, keepOuter, {0, 0, 3, 1}, {0, 0});
    EXPECT_EQ(art(raster), Art{"brb"});

    const std::vector<std::uint8_t> tooShort = {0, 0};
    SoftwareRaster untouched(3, 1, colors::blue);
    untouched.copyMaskedFrom(source, tooShort, {0, 0, 3, 1}, {0, 0});
    EXPECT_EQ(art(untouched), Art{"bbb"});
}

// A two-glyph font: every character a 2 × 2 block with one half-covered and
// one empty pixel; '?' a single pixel, so stand-ins for unknown characters show.
struct TinyFont {
    std::array<GlyphImage, kGlyphCount> glyphs{};
    const std::array<std::uint8_t, 5> coverage = {255, 128, 0, 255, 255};
    EmbeddedFont font{};

    TinyFont() {
        glyphs.fill({0, 2, 2, 2, 3, 0});
        glyphs['?' - kFirstGlyph] = {0, 1, 1, 1, 2, 4};
        // font keeps pointers into glyphs and coverage, so both must stay in place for as long as
        // font is used.
        font = {2, 2, 0, glyphs.data(), coverage.data()};
    }
    // A copy's font would still point at the original's arrays, so copying is deleted.
    TinyFont(const TinyFont&) = delete;
};

// With the pen at (1,3), 'A' lands in columns 1–2 and 'B' three columns further on. Each has a
// full '#' and a half-covered '?' on row 1 and one '#' on row 2. Unknown bytes draw the one-pixel
// '?' two columns apart. The clip {2,2,5,3} keeps only row 2, columns 2–4.
TEST(SoftwareRasterText, BlendsCoverageInTheTextColourAndClips) {
    const TinyFont tiny;
    const struct {
        const char* name;
        const char* text;
        Rect clip;
        Art expected;
    } cases[] = {
        {"two glyphs", "AB", {0, 0, 8, 3}, {"........", ".#?.#?..", "..#..#.."}},
        {"unknown as '?'", "\x01\xC3", {0, 0, 8, 3}, {"........", "........", ".#.#...."}},
        {"clipped", "AB", {2, 2, 5, 3}, {"........", "........", "..#....."}},
        {"clip outside the raster", "AB", {-9, -9, -1, 99}, {"........", "........", "........"}},
    };
    for (const auto& textCase : cases) {
        SoftwareRaster raster(8, 3);
        raster.drawText(tiny.font, textCase.text, {1, 3}, colors::white, textCase.clip);
        EXPECT_EQ(art(raster), textCase.expected) << textCase.name;
    }
    SoftwareRaster raster(8, 3);
    raster.drawText(tiny.font, "A", {1, 3}, colors::white, raster.bounds());
    // Coverage 128 blends white over black to 0x80 in each channel.
    EXPECT_EQ(raster.pixel(2, 1), 0x808080u) << "half coverage of white over black";
    // The advances are 3 for 'A', 3 for 'B' and 2 for the narrower '?', matching the column
    // spacing in the pictures above.
    EXPECT_EQ(textWidth(tiny.font, "AB?"), 8);
}

TEST(SoftwareRasterText, PenFarOutsideDrawsNothing) {
    const TinyFont tiny;
    // Pen origins at either end of the range must not wrap glyph positions back onto the 4 × 2
    // raster.
    for (const Point origin : {Point{kMax, 1}, Point{kMin, 1}, Point{0, kMax}, Point{0, kMin}}) {
        SoftwareRaster raster(4, 2);
        raster.drawText(tiny.font, "ABCDEFGH", origin, colors::white, raster.bounds());
        EXPECT_EQ(art(raster), (Art{"....", "...."}));
    }
}

}  // namespace
}  // namespace toolkit
