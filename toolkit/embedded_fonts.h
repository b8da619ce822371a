// Glyphs of the seven fonts of the font table, rasterised at build time and
// linked into every library, so drawing text needs no font files or font
// library at run time.
#pragma once

#include <cstdint>

namespace toolkit {

inline constexpr int kFontCount = 7;    // ids 0 .. 6
inline constexpr int kFirstGlyph = 32;  // ' '
inline constexpr int kLastGlyph = 126;  // '~'
inline constexpr int kGlyphCount = kLastGlyph - kFirstGlyph + 1;

struct GlyphImage {
    std::int16_t left;     // from the pen position to the first coverage column
    std::int16_t top;      // from the baseline up to the first coverage row (positive above)
    std::uint16_t width;   // coverage columns
    std::uint16_t height;  // coverage rows
    std::int16_t advance;  // pen movement, whole pixels
    std::uint32_t offset;  // first coverage byte in the font's coverage array
};

struct EmbeddedFont {
    std::int32_t pixelSize;           // character height the glyphs were made for
    std::int16_t ascent;              // baseline to the top of the tallest glyph, pixels
    std::int16_t descent;             // baseline to the bottom of the lowest glyph, pixels (positive)
    const GlyphImage* glyphs;         // kGlyphCount entries, ' ' .. '~'
    const std::uint8_t* coverage;     // grey levels 0 (none) .. 255 (full), rows top to bottom
};

// Font `id` of the font table at its table size; ids outside 0..6 give font 0.
const EmbeddedFont& embeddedFont(int id);

// The same font drawn for a larger scale, its coverage packed (see
// resources/drawn_scales.h): `font.coverage` is null and the glyphs' offsets
// count in the unpacked coverage of `unpackedSize` bytes.
struct PackedFont {
    std::int32_t percent;
    std::int32_t id;
    EmbeddedFont font;
    const unsigned char* packed;
    std::uint32_t packedSize;
    std::uint32_t unpackedSize;
};

// Font `id` drawn at `percent` (one of the drawn scales above 100), or null.
const PackedFont* packedFont(int id, int percent);

}  // namespace toolkit
