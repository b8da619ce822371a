/*
 * Exercises PaintContext, which holds the stroke, fill and text colours, pen width and style,
 * current position and font over a SoftwareRaster, and OffscreenBuffer, which owns its own raster
 * and draws through the same calls. Most tests draw through a context on a small black raster and
 * read the pixels back with art() or countPixels(), so expectations are whole pictures or pixel
 * counts. Rects built from kMin and kMax push clipping and size arithmetic to the ends of the
 * int32 range. Pointer tests feed positions and buttons through ScriptedPointer or the scripted
 * platform and check that they are read at the call.
 */
#include "toolkit/paint_context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/allocation_counter.h"
#include "tests/toolkit/raster_art.h"
#include "toolkit/editor_window.h"
#include "toolkit/embedded_fonts.h"
#include "toolkit/offscreen_buffer.h"
#include "toolkit/platform/scripted_window.h"
#include "toolkit/platform_window.h"

namespace toolkit {
namespace {

using toolkit_testing::art;
using toolkit_testing::countPixels;
using Art = std::vector<std::string>;

// Ends of the int32 range, used below to push clipping and width arithmetic as far as it can go.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A fresh context has a white stroke and white text over a black fill and a one-pixel pen of style
// 0, and surface() hands back the very raster it was built on.
TEST(PaintContext, StartsWithWhiteStrokeAndTextOnBlackFill) {
    SoftwareRaster raster(4, 4);
    PaintContext context(raster, nullptr, nullptr);
    EXPECT_EQ(context.strokeColor().pixel(), colors::white.pixel());
    EXPECT_EQ(context.textColor().pixel(), colors::white.pixel());
    EXPECT_EQ(context.fillColor().pixel(), colors::black.pixel());
    EXPECT_EQ(context.lineWidth(), 1);
    EXPECT_EQ(context.lineStyle(), 0);
    EXPECT_EQ(&context.surface(), &raster);
}

// strokeRect treats right and bottom as inside. {10,184,40,198} spans 40 − 10 + 1 = 31 columns and
// 198 − 184 + 1 = 15 rows, so the outline is two rows of 31 plus two columns of 13 between the
// corners: 62 + 26 = 88 pixels.
TEST(PaintContext, StrokeRectCoversBothEndsAndFillInteriorTheRest) {
    SoftwareRaster raster(50, 210);
    PaintContext context(raster, nullptr, nullptr);
    const Rect readout{10, 184, 40, 198};
    context.strokeRect(readout);
    EXPECT_EQ(countPixels(raster, colors::white.pixel()), 2 * 31 + 2 * 13) << "31 × 15 outline";
    for (const Point corner : {Point{10, 184}, Point{40, 184}, Point{40, 198}, Point{10, 198}})
        EXPECT_EQ(raster.pixel(corner.h, corner.v), colors::white.pixel()) << corner.h << "," << corner.v;
    // One past each far corner stays black, so the outline stops exactly at right and bottom.
    EXPECT_EQ(raster.pixel(41, 198), 0u);
    EXPECT_EQ(raster.pixel(40, 199), 0u);
    EXPECT_EQ(raster.pixel(11, 185), 0u) << "the outline leaves the interior alone";

    context.setFillColor(colors::red);
    // fillInterior paints only what the outline leaves, 29 × 13 = 377 pixels. The white count is
    // unchanged, so outline plus interior comes to 88 + 377 = 465 = 31 × 15.
    context.fillInterior(readout);
    EXPECT_EQ(countPixels(raster, colors::red.pixel()), 29 * 13);
    EXPECT_EQ(countPixels(raster, colors::white.pixel()) + countPixels(raster, colors::red.pixel()),
              31 * 15)
        << "together one (width + 1) × (height + 1) box";
}

// None of these rects has an interior. The cases are one column wide, one row high, a point,
// inverted corners, all corners at kMax (where right + 1 would overflow), and one column reaching
// across the whole range.
TEST(PaintContext, FillInteriorOfThinOrDegenerateRectsPaintsNothing) {
    const Rect cases[] = {{2, 1, 3, 5},       {1, 2, 5, 3},       {2, 2, 2, 2},
                          {5, 4, 1, 1},       {kMax, kMax, kMax, kMax},
                          {kMin, kMin, kMin + 1, kMax}};
    for (const Rect& rect : cases) {
        SoftwareRaster raster(6, 6);
        PaintContext context(raster, nullptr, nullptr);
        context.setFillColor(colors::white);
        context.fillInterior(rect);
        EXPECT_EQ(countPixels(raster, colors::white.pixel()), 0)
            << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    }
}

// The red polyline draws (0,0)–(3,0) and then (4,0)–(4,2), each segment without its end point.
// Style 1 gives the dotted blue run at x 0 and 2, starting from (0,3). The width-2 green line from
// (4,3) leans up and left, covering rows 2–3 and columns 3–6 over the earlier red and blue pixels.
TEST(PaintContext, LinesContinueFromTheCurrentPositionWithThePenSet) {
    SoftwareRaster raster(8, 4);
    PaintContext context(raster, nullptr, nullptr);
    context.setStrokeColor(colors::red);
    const Point path[] = {{0, 0}, {4, 0}, {4, 3}};
    context.polyline(path);
    context.setLineStyle(1);
    context.setStrokeColor(colors::blue);
    context.moveTo({0, 3});
    context.lineTo({4, 3});
    context.setLineStyle(5);  // anything but 1 is solid
    context.setLineWidth(2);
    context.setStrokeColor(colors::green);
    context.lineTo({7, 3});
    EXPECT_EQ(art(raster), (Art{"rrrrr...", "....r...", "...gggg.", "b.bgggg."}));
    // lineTo moves the current position to its target even though that end pixel is not drawn.
    EXPECT_EQ(context.currentPosition(), (Point{7, 3}));
    EXPECT_EQ(context.lineStyle(), 5);
    EXPECT_EQ(context.lineWidth(), 2);
}

// The whole-range outline lies entirely off this 4 × 3 raster and leaves it black. Of the outline
// of {-1,-1,2,1}, only the bottom row at y 1 and the right column at x 2 land on the raster.
TEST(PaintContext, StrokeRectFarOutsideTouchesOnlyTheRaster) {
    SoftwareRaster raster(4, 3);
    PaintContext context(raster, nullptr, nullptr);
    context.strokeRect({kMin, kMin, kMax, kMax});
    context.strokeRect({-1, -1, 2, 1});
    EXPECT_EQ(art(raster), (Art{"..#.", "###.", "...."}));
}

// Per the cases, an unknown id (7, -1, kMax) falls back to font 0, and a size of 0 picks that
// font's default (12, 11, 18 and 13 for fonts 0, 4, 1 and 6). A non-zero size is kept as given.
TEST(PaintContext, SelectFontReplacesUnknownIdsAndZeroSizes) {
    const struct {
        std::int32_t id, size, expectedId, expectedSize;
    } cases[] = {{7, 0, 0, 12}, {-1, 0, 0, 12}, {4, 0, 4, 11}, {1, 0, 1, 18},
                 {6, 0, 6, 13}, {2, 20, 2, 20}, {kMax, 9, 0, 9}};
    // One context takes every case in turn, so each selectFont must fully replace the previous
    // font and size.
    SoftwareRaster raster(1, 1);
    PaintContext context(raster, nullptr, nullptr);
    for (const auto& font : cases) {
        context.selectFont(font.id, font.size);
        EXPECT_EQ(context.fontId(), font.expectedId) << font.id;
        EXPECT_EQ(context.fontSize(), font.expectedSize) << font.id << " size " << font.size;
    }
}

// The inked pixels (anything not black) of a raster.
struct Ink {
    // The edges start inverted so that the first inked pixel sets all four. A blank raster leaves
    // left greater than right.
    std::int32_t left = kMax, top = kMax, right = kMin, bottom = kMin;
};

// Scans the whole raster for the bounding box of every pixel that differs from background; the
// default of 0 is black.
Ink inkOf(const SoftwareRaster& raster, std::uint32_t background = 0) {
    Ink ink;
    for (std::int32_t y = 0; y < raster.height(); ++y)
        for (std::int32_t x = 0; x < raster.width(); ++x)
            if (raster.pixel(x, y) != background) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

// Alignment 1 centres the text and 2 puts its right end at box.right. Every other value tried (0,
// 7, -1) starts the pen one pixel inside box.left.
TEST(PaintContextText, AlignsHorizontallyAndCentresVertically) {
    const Rect box{10, 184, 40, 198};
    constexpr std::int32_t fontId = 4;
    const EmbeddedFont& font = embeddedFont(fontId);
    const std::string text = "0.50";
    const auto width = static_cast<std::int32_t>(textWidth(font, text));
    const GlyphImage& zero = font.glyphs['0' - kFirstGlyph];
    const struct {
        std::int32_t alignment;
        std::int32_t penStart;
    } cases[] = {{0, box.left + 1},
                 {7, box.left + 1},
                 {-1, box.left + 1},
                 {1, box.left + (box.width() - width) / 2},
                 {2, box.right - width}};
    // The ascent-plus-descent height is centred in the box, and the baseline sits ascent below the
    // top of that centred band.
    const std::int32_t baseline =
        box.top + (box.height() - font.ascent - font.descent) / 2 + font.ascent;
    for (const auto& alignmentCase : cases) {
        SoftwareRaster raster(60, 210);
        PaintContext context(raster, nullptr, nullptr);
        context.selectFont(fontId, 0);
        context.drawText(text, box, false, alignmentCase.alignment);
        const Ink ink = inkOf(raster);
        // The leftmost ink comes from the first glyph '0'. It starts at the pen plus that glyph's
        // left field, and its top is the baseline minus its top field.
        EXPECT_EQ(ink.left, alignmentCase.penStart + zero.left) << alignmentCase.alignment;
        EXPECT_EQ(ink.top, baseline - zero.top) << alignmentCase.alignment;
        // Whatever the alignment, no ink falls past the box's right or bottom edge.
        EXPECT_LE(ink.right, box.right);
        EXPECT_LE(ink.bottom, box.bottom);
    }
}

// Font 1 with a string far wider than the box: the ink stays strictly left of right and above
// bottom, with or without the red background that only opaque drawing paints.
TEST(PaintContextText, OpaqueFillsBehindTheTextAndNothingLeavesTheRect) {
    for (const bool opaque : {false, true}) {
        SoftwareRaster raster(40, 30);
        PaintContext context(raster, nullptr, nullptr);
        context.setFillColor(colors::red);
        context.setTextColor(colors::green);
        context.selectFont(1, 0);
        const Rect box{5, 5, 25, 20};
        context.drawText("0.500000000 far too long", box, opaque, 1);
        const Ink ink = inkOf(raster);
        EXPECT_GE(ink.left, box.left);
        EXPECT_GE(ink.top, box.top);
        EXPECT_LT(ink.right, box.right) << "text is clipped to its rect";
        EXPECT_LT(ink.bottom, box.bottom);
        EXPECT_GT(countPixels(raster, colors::green.pixel()), 0);
        EXPECT_EQ(countPixels(raster, colors::red.pixel()) > 0, opaque);
    }
}

// A PlatformWindow whose pointer answers come straight from its public fields, so a test can
// change them between calls. show and event dispatch do nothing.
class ScriptedPointer : public PlatformWindow {
public:
    void show(const SoftwareRaster&, const Rect&) override {}
    void dispatchPendingEvents() override {}
    Point pointerPosition() override { return position; }
    std::int32_t pointerButtons() override { return held; }
    void* nativeHandle() const override { return nullptr; }

    Point position{0, 0};
    std::int32_t held = 0;
};

// With no window, pointerPosition leaves its argument as it was and pointerButtons gives 0.
TEST(PaintContext, PollsThePointerLiveAndWithoutAWindowAnswersNothing) {
    SoftwareRaster raster(2, 2);
    PaintContext detached(raster, nullptr, nullptr);
    Point where{7, 9};
    detached.pointerPosition(where);
    EXPECT_EQ(where, (Point{7, 9}));
    EXPECT_EQ(detached.pointerButtons(), 0);

    // With a window, both calls forward to it. left|alt comes back as 33, and changing held to
    // left|shift gives 9 on the very next call.
    ScriptedPointer pointer;
    PaintContext context(raster, &pointer, nullptr);
    pointer.position = {-3, 400};
    pointer.held = buttons::left | buttons::alt;
    context.pointerPosition(where);
    EXPECT_EQ(where, (Point{-3, 400}));
    EXPECT_EQ(context.pointerButtons(), 33);
    pointer.held = buttons::left | buttons::shift;
    EXPECT_EQ(context.pointerButtons(), 9) << "read at the call, not remembered";
}

// A new buffer is filled with its background, and its fill and stroke colours also start as that
// background.
TEST(OffscreenBuffer, NewBufferShowsItsBackgroundEverywhere) {
    const struct {
        std::int32_t width, height;
        Color background;
    } cases[] = {{16, 160, colors::black}, {3, 2, colors::red}, {1, 1, colors::white}};
    for (const auto& bufferCase : cases) {
        OffscreenBuffer buffer(nullptr, bufferCase.width, bufferCase.height, bufferCase.background);
        EXPECT_EQ(buffer.width(), bufferCase.width);
        EXPECT_EQ(buffer.height(), bufferCase.height);
        EXPECT_EQ(countPixels(buffer.surface(), bufferCase.background.pixel()),
                  bufferCase.width * bufferCase.height);
        EXPECT_EQ(buffer.fillColor().pixel(), bufferCase.background.pixel());
        EXPECT_EQ(buffer.strokeColor().pixel(), bufferCase.background.pixel());
    }
}

// Destination rects are half-open. The first blit copies the 3 × 3 block at source (1,1), putting
// the white pixel at window (2,2). The second keeps only window (0,0), fed from source (3,3). The
// third lands only at x 5, y 0, from source (2,3); its second row would read source row 4, which
// is past the buffer.
TEST(OffscreenBuffer, BlitCopiesFromTheSourceOffsetClippedToBoth) {
    OffscreenBuffer buffer(nullptr, 4, 4, colors::red);
    buffer.drawPixel({1, 1}, colors::white);
    SoftwareRaster window(6, 5, colors::blue);
    PaintContext context(window, nullptr, nullptr);
    buffer.blitTo(context, {2, 2, 5, 5}, {1, 1});
    buffer.blitTo(context, {-3, -3, 1, 1}, {0, 0});
    buffer.blitTo(context, {5, 0, 9, 2}, {2, 3});  // one buffer row left to copy
    EXPECT_EQ(art(window), (Art{"rbbbbr", "bbbbbb", "bb#rrb", "bbrrrb", "bbrrrb"}));
}

TEST(OffscreenBuffer, PollsThePointerThroughItsOwnersWindow) {
    scripted::ScriptedPlatform& platform = scripted::ScriptedPlatform::instance();
    // The scripted platform is one shared instance, so it is reset before and after to keep this
    // pointer path out of other tests.
    platform.reset();
    platform.pointerPath = {{{0, 0}, buttons::left}, {{5, 7}, buttons::left | buttons::shift}};
    // hostWindow only supplies an address to serve as the host handle.
    int hostWindow = 0;
    EditorWindow owner({0, 0, 20, 20}, &hostWindow, nullptr);
    OffscreenBuffer buffer(&owner, 4, 4, colors::black);
    EXPECT_EQ(buffer.owner(), &owner);
    Point where;
    // The answers match the path's second entry: (5,7), with left|shift giving 9.
    buffer.pointerPosition(where);
    EXPECT_EQ(where, (Point{5, 7}));
    EXPECT_EQ(buffer.pointerButtons(), 9);
    platform.reset();
}

TEST(OffscreenBuffer, HostileSizesGiveABoundedBuffer) {
    // A negative width becomes 0 with an empty surface, and strokeRect on it draws nothing.
    OffscreenBuffer negative(nullptr, -5, kMax, colors::black);
    EXPECT_EQ(negative.width(), 0);
    EXPECT_EQ(negative.surface().empty(), true);
    negative.strokeRect({0, 0, 5, 5});  // drawing on nothing is harmless
    OffscreenBuffer huge(nullptr, kMax, 1, colors::black);
    // A side of kMax is cut down to kMaxSide.
    EXPECT_EQ(huge.width(), OffscreenBuffer::kMaxSide);

    // With failAllocationAfter(1) in force, the 16 × 160 buffer comes out empty instead of
    // throwing. failAllocationAfter(0) is called straight after its construction.
    testing_support::failAllocationAfter(1);
    OffscreenBuffer starved(nullptr, 16, 160, colors::black);
    testing_support::failAllocationAfter(0);
    EXPECT_TRUE(starved.surface().empty()) << "no memory: an empty buffer instead of a throw";
    SoftwareRaster window(2, 2, colors::blue);
    PaintContext context(window, nullptr, nullptr);
    // Filling from the empty buffer and blitting it both leave the blue window as it was.
    starved.fillInterior({-1, -1, 20, 200});
    starved.blitTo(context, {0, 0, 2, 2}, {0, 0});
    EXPECT_EQ(art(window), (Art{"bb", "bb"}));
}

}  // namespace
}  // namespace toolkit
