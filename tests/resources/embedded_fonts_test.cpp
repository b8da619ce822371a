#include "toolkit/embedded_fonts.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// Font ids of the font table and their character heights; the capital H of
// Arial (and its Liberation stand-in) is 0.716 of the character height.
struct FontCase {
    int id;
    int pixels;
};

constexpr FontCase kFonts[] = {{0, 12}, {1, 18}, {2, 14}, {3, 12}, {4, 11}, {5, 9}, {6, 13}};

TEST(EmbeddedFonts, EachIdHasItsCharacterHeightAndGlyphsInsideItsCoverage) {
    for (const auto& font : kFonts) {
        SCOPED_TRACE(font.id);
        const toolkit::EmbeddedFont& table = toolkit::embeddedFont(font.id);
        EXPECT_EQ(table.pixelSize, font.pixels);
        EXPECT_GT(table.glyphs['0' - toolkit::kFirstGlyph].advance, 0);
        EXPECT_EQ(table.glyphs[0].width * table.glyphs[0].height, 0);  // the space draws nothing
        if (font.id != 6) {  // the symbol font shows Greek capitals
            const auto& capital = table.glyphs['H' - toolkit::kFirstGlyph];
            EXPECT_NEAR(capital.height, 0.716 * font.pixels, 1.0);
            EXPECT_EQ(capital.top, capital.height);  // sits on the baseline
        }
        // Each glyph's coverage lies between its offset and the next glyph's.
        for (int index = 0; index + 1 < toolkit::kGlyphCount; ++index) {
            const auto& glyph = table.glyphs[index];
            EXPECT_LE(glyph.offset + std::size_t{glyph.width} * glyph.height,
                      table.glyphs[index + 1].offset)
                << char(toolkit::kFirstGlyph + index);
        }
    }
}

TEST(EmbeddedFonts, IdsOutsideTheTableGiveFontZero) {
    for (const int id : {-1, 7, 1000})
        EXPECT_EQ(&toolkit::embeddedFont(id), &toolkit::embeddedFont(0)) << id;
}

}  // namespace
