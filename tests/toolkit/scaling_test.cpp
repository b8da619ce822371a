// The toolkit at a scale: the layout-to-screen arithmetic, packed pictures
// unpacked (and refused whole when damaged), pictures filtered down between
// two drawn scales, and the glyph tables of each scale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "resources/drawn_scales.h"
#include "toolkit/embedded_fonts.h"
#include "toolkit/font_cache.h"
#include "toolkit/picture_scaling.h"
#include "toolkit/scale.h"

namespace {

using toolkit::Rect;
using toolkit::Scale;
using toolkit::Size;
using toolkit::SoftwareRaster;

TEST(Scale, FactorsOfAnyKindGiveAScaleFrom100To400Percent) {
    const std::pair<double, std::int32_t> cases[] = {
        {1.0, 100},  {1.5, 150}, {2.004, 200}, {1.25, 125},   {0.5, 100},   {0.0, 100},
        {-2.0, 100}, {1000, 400}, {1e300, 400}, {4.0, 400},
        {std::numeric_limits<double>::quiet_NaN(), 100},      {std::numeric_limits<double>::infinity(), 100},
        {-std::numeric_limits<double>::infinity(), 100},
    };
    for (const auto& [factor, percent] : cases) EXPECT_EQ(Scale::fromFactor(factor).percent(), percent) << factor;
}

TEST(Scale, EveryScreenPixelBelongsToTheLayoutPixelWhoseBlockHoldsIt) {
    for (std::int32_t percent = 100; percent <= 400; percent += 5) {
        const Scale scale(percent);
        for (std::int32_t layout = -40; layout < 400; ++layout) {
            const std::int32_t start = scale.toScreen(layout);
            const std::int32_t end = scale.toScreen(layout + 1);
            ASSERT_GE(end - start, 1) << percent;  // blocks never vanish at 100 % or more
            for (std::int32_t screen = start; screen < end; ++screen) ASSERT_EQ(scale.toLayout(screen), layout);
        }
    }
    // Far out, the arithmetic stays inside 32 bits.
    EXPECT_EQ(Scale(400).toScreen(INT32_MAX), INT32_MAX);
    EXPECT_EQ(Scale(400).toScreen(INT32_MIN), INT32_MIN);
    // A mapping from an origin gives what the whole window gives there.
    const toolkit::ScreenMapping slider(Scale(150), {19, 10});
    EXPECT_EQ(slider.toScreen(Rect{0, 0, 14, 12}),
              (Rect{Scale(150).toScreen(19) - Scale(150).toScreen(19), 0, Scale(150).toScreen(33) - Scale(150).toScreen(19),
                    Scale(150).toScreen(22) - Scale(150).toScreen(10)}));
}

// A 2 × 1 picture at 100 % and its 200 % version packed by hand: three pixels
// as predicted, two literal ones (a colour of the palette and one of its own),
// then a run of three of the palette's colour.
struct Packed {
    SoftwareRaster base{2, 1};
    std::vector<unsigned char> bytes;

    Packed() {
        namespace packed = resources::packed_picture;
        base.setPixel(0, 0, 0x102030);
        base.setPixel(1, 0, 0x405060);
        bytes.assign(packed::kMagic.begin(), packed::kMagic.end());
        for (const int field : {4, 2, 200, 1}) {
            bytes.push_back(static_cast<unsigned char>(field));
            bytes.push_back(static_cast<unsigned char>(field >> 8));
        }
        bytes.insert(bytes.end(), {0xCC, 0xBB, 0xAA});  // the palette: blue, green, red
        resources::putPackedNumber(bytes, 3 << 2 | packed::predicted);
        resources::putPackedNumber(bytes, 2 << 2 | packed::literal);
        bytes.insert(bytes.end(), {0, packed::kOwnColour, 0x03, 0x02, 0x01});
        resources::putPackedNumber(bytes, 3 << 2 | packed::repeat);
        bytes.push_back(0);
    }
};

TEST(PackedPicture, UnpacksThePredictedLiteralAndRepeatedRuns) {
    const Packed packed;
    SoftwareRaster picture;
    ASSERT_TRUE(toolkit::unpackPicture(packed.bytes, packed.base, Scale(200), picture));
    const std::vector<std::uint32_t> expected{0x102030, 0x102030, 0x405060, 0xAABBCC,
                                              0x010203, 0xAABBCC, 0xAABBCC, 0xAABBCC};
    ASSERT_EQ(picture.width(), 4);
    ASSERT_EQ(picture.height(), 2);
    EXPECT_EQ(std::vector<std::uint32_t>(picture.pixels(), picture.pixels() + 8), expected);
}

TEST(PackedPicture, DamagedDataIsRefusedWhole) {
    const Packed good;
    const auto damaged = [&](auto change) {
        std::vector<unsigned char> bytes = good.bytes;
        change(bytes);
        return bytes;
    };
    std::vector<std::vector<unsigned char>> cases;
    for (std::size_t length = 0; length < good.bytes.size(); ++length)
        cases.emplace_back(good.bytes.begin(), good.bytes.begin() + static_cast<std::ptrdiff_t>(length));
    cases.push_back(damaged([](auto& b) { b[0] = 'X'; }));                      // not packed
    cases.push_back(damaged([](auto& b) { b[4] = 5; }));                        // another width
    cases.push_back(damaged([](auto& b) { b[8] = 150; }));                      // another scale
    cases.push_back(damaged([](auto& b) { b.push_back(0); }));                  // bytes after the picture
    cases.push_back(damaged([](auto& b) { b[11] = 1; }));                       // a palette of 257 colours
    cases.push_back(damaged([](auto& b) { b[15] = 0 << 2; }));                  // an empty run
    cases.push_back(damaged([](auto& b) { b[15] = 9 << 2; }));                  // a run past the end
    cases.push_back(damaged([](auto& b) { b[15] = 3 << 2 | 3; }));              // no such kind
    cases.push_back(damaged([](auto& b) { b[17] = 1; }));                       // a colour not in the palette
    cases.push_back(damaged([](auto& b) { b.insert(b.begin() + 15, {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}); }));  // > 32 bits
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SoftwareRaster picture(3, 3);
        EXPECT_FALSE(toolkit::unpackPicture(cases[index], good.base, Scale(200), picture)) << index;
        EXPECT_TRUE(picture.empty()) << index;
    }
    SoftwareRaster picture;
    EXPECT_FALSE(toolkit::unpackPicture(good.bytes, SoftwareRaster(), Scale(200), picture)) << "no base";
}

TEST(ReducedPicture, AveragesTheAreaUnderEachPixelAndKeepsTheKeyAKey) {
    constexpr std::uint32_t key = toolkit::colors::transparencyKey.pixel();
    // 4 × 4 at 400 %, one layout pixel: grey with a key pixel; key with a grey one.
    SoftwareRaster mostlyGrey(4, 4, toolkit::Color{100, 100, 100, 0});
    mostlyGrey.setPixel(0, 0, key);
    SoftwareRaster mostlyKey(4, 4, toolkit::colors::transparencyKey);
    mostlyKey.setPixel(3, 3, 0x646464);
    for (int percent : {100, 200}) {
        SCOPED_TRACE(percent);
        const SoftwareRaster grey = toolkit::reducePicture(mostlyGrey, Size{1, 1}, Scale(400), Scale(percent));
        const SoftwareRaster keyed = toolkit::reducePicture(mostlyKey, Size{1, 1}, Scale(400), Scale(percent));
        ASSERT_EQ(grey.width(), Scale(percent).toScreen(1));
        for (std::int32_t y = 0; y < grey.height(); ++y) {
            for (std::int32_t x = 0; x < grey.width(); ++x) {
                EXPECT_EQ(grey.pixel(x, y), 0x646464u) << "the key counts for nothing in an average";
                EXPECT_EQ(keyed.pixel(x, y), key);
            }
        }
    }
    // Colours next to white never average into the key.
    SoftwareRaster white(2, 2, toolkit::Color{255, 255, 254, 0});
    white.setPixel(0, 1, 0xFFFEFF);
    white.setPixel(1, 1, 0xFEFFFF);
    EXPECT_NE(toolkit::reducePicture(white, Size{1, 1}, Scale(200), Scale(100)).pixel(0, 0), key);
}

TEST(FontCache, EachScaleHasItsOwnGlyphsOfAboutTheScaledSize) {
    const toolkit::EmbeddedFont& base = toolkit::embeddedFont(4);
    const std::int32_t baseHeight = base.ascent + base.descent;
    // The read-out font is drawn at the drawn scales; between them it is
    // filtered down; font 0 has glyphs at 100 % only and is enlarged.
    for (const auto& [id, percent] : {std::pair{4, 100}, std::pair{4, 150}, std::pair{4, 200}, std::pair{4, 300},
                                      std::pair{4, 400}, std::pair{4, 125}, std::pair{4, 350}, std::pair{0, 200}}) {
        SCOPED_TRACE(::testing::Message() << "font " << id << " at " << percent);
        toolkit::FontCache fonts{Scale(percent)};
        const toolkit::EmbeddedFont& font = fonts.font(id);
        const toolkit::EmbeddedFont& table = toolkit::embeddedFont(id);
        EXPECT_NEAR(font.pixelSize, table.pixelSize * percent / 100.0, 1.0);
        const double factor = percent / 100.0;
        EXPECT_NEAR(font.ascent + font.descent, (table.ascent + table.descent) * factor, 2.0 + factor);
        EXPECT_NEAR(static_cast<double>(toolkit::textWidth(font, "0.50")),
                    static_cast<double>(toolkit::textWidth(table, "0.50")) * factor, 4.0);
        EXPECT_EQ(&fonts.font(id), &font) << "made once";
        if (id == 4 && resources::drawnScaleFor(percent) == percent && percent != 100) {
            EXPECT_EQ(font.pixelSize, toolkit::packedFont(4, percent)->font.pixelSize);
        }
    }
    EXPECT_EQ(&toolkit::FontCache{}.font(4), &base) << "at 100 % the embedded table itself";
    EXPECT_GT(baseHeight, 0);
}

}  // namespace
