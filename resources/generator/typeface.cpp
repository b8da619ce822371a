/*
 * Wraps FreeType so lettering can be measured and drawn: a Typeface owns one library and one face,
 * setPixelSize sizes that face, render copies a glyph's grey coverage out of FreeType's single
 * glyph slot, and kerning gives a pair's adjustment in whole pixels. Text is laid out by walking a
 * pen that adds kerning, advance and tracking for each letter. textWidth runs that walk without
 * drawing. drawCentredText first turns the style and the centre into screen pixels at the image's
 * scale, then measures, then draws, so the measured width sits evenly about the centre.
 */
#include "resources/generator/typeface.h"

#include <ft2build.h>

#include <cmath>
#include <stdexcept>
#include FT_FREETYPE_H

namespace generator {

// The face is released before the library because the face belongs to the library. If the
// constructor throws after handles is built, this destructor still frees whatever was created, and
// a null handle is skipped.
struct Typeface::Handles {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Handles() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

Typeface::Typeface(const std::string& path) : handles(std::make_unique<Handles>()) {
    if (FT_Init_FreeType(&handles->library) != 0) throw std::runtime_error("cannot start FreeType");
    if (FT_New_Face(handles->library, path.c_str(), 0, &handles->face) != 0)
        throw std::runtime_error("cannot read the font " + path);
}

Typeface::~Typeface() = default;

void Typeface::setPixelSize(int pixels) {
    if (FT_Set_Pixel_Sizes(handles->face, 0, static_cast<FT_UInt>(pixels)) != 0)
        throw std::runtime_error("cannot size the font");
}

bool Typeface::hasGlyph(char32_t code) const { return FT_Get_Char_Index(handles->face, code) != 0; }

// The face keeps one glyph slot, so each call replaces the previous glyph; the result is copied
// out before returning. Rows are read through pitch, which can include padding, into a packed
// width × height vector.
RenderedGlyph Typeface::render(char32_t code) const {
    if (FT_Load_Char(handles->face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        throw std::runtime_error("cannot render a glyph");
    const FT_GlyphSlot slot = handles->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    RenderedGlyph glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    // The advance is in 26.6 fixed point, and adding 32 before dropping six bits rounds it to the
    // nearest pixel: 600 (9.375 px) gives 9, and 608 (9.5 px) gives 10.
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.coverage.resize(static_cast<std::size_t>(glyph.width) *
                          static_cast<std::size_t>(glyph.height));
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x)
            glyph.coverage[static_cast<std::size_t>(y * glyph.width + x)] =
                bitmap.buffer[y * bitmap.pitch + x];
    return glyph;
}

int Typeface::kerning(char32_t left, char32_t right) const {
    if (!FT_HAS_KERNING(handles->face)) return 0;
    FT_Vector delta{};
    FT_Get_Kerning(handles->face, FT_Get_Char_Index(handles->face, left),
                   FT_Get_Char_Index(handles->face, right), FT_KERNING_DEFAULT, &delta);
    // The 26.6 value is shifted down with no rounding step, unlike the advance in render, so −40
    // (−0.625 px) becomes −1.
    return static_cast<int>(delta.x >> 6);
}

namespace {

// Walks the text as the pen moves, handing each glyph and its pen position on.
template <typename Visit>
int layOut(const TextStyle& style, std::string_view text, Visit visit) {
    // The size is set on the shared face at every walk, so styles of different sizes can share one
    // Typeface; it also stays set for later render calls.
    style.face->setPixelSize(style.pixels);
    int pen = 0;
    char previous = 0;
    for (const char letter : text) {
        // Kerning applies only between a pair of letters, so the first letter starts at pen 0.
        if (previous != 0) pen += style.face->kerning(char32_t(previous), char32_t(letter));
        const RenderedGlyph glyph = style.face->render(char32_t(letter));
        visit(glyph, pen);
        pen += glyph.advance + style.tracking;
        previous = letter;
    }
    // The tracking added after the last letter is not counted. With advances 10 and 12, tracking 2
    // and no kerning, the pen ends at 26 and the width is 24. Empty text measures 0.
    return text.empty() ? 0 : pen - style.tracking;
}

// Draws `text` in screen pixels with its pen starting at `x` on the screen row
// boundary `baseline`.
void drawScreenText(Image& image, const TextStyle& style, std::string_view text, int x, int baseline, Rgb color) {
    layOut(style, text, [&](const RenderedGlyph& glyph, int pen) {
        for (int row = 0; row < glyph.height; ++row) {
            for (int column = 0; column < glyph.width; ++column) {
                const int coverage = glyph.coverage[static_cast<std::size_t>(row * glyph.width + column)];
                if (coverage == 0) continue;
                // Each glyph pixel's coverage (0–255) becomes an opacity of 0–1. Columns count
                // from the pen plus the glyph's left bearing, and rows count down from the
                // baseline minus the glyph's top.
                image.blendScreen(x + pen + glyph.left + column, baseline - glyph.top + row, color, coverage / 255.0);
            }
        }
    });
}

}  // namespace

TextStyle TextStyle::at(Scale scale) const {
    // Size and tracking are rounded separately: 14 px with tracking 1 at factor 1.5 gives 21 px
    // and tracking 2.
    return {face, static_cast<int>(std::lround(pixels * scale.factor())),
            static_cast<int>(std::lround(tracking * scale.factor()))};
}

int textWidth(const TextStyle& style, std::string_view text) {
    return layOut(style, text, [](const RenderedGlyph&, int) {});
}

void drawCentredText(Image& image, const TextStyle& style, std::string_view text, double centre,
                     int baseline, Rgb color) {
    const TextStyle screenStyle = style.at(image.scale());
    const double screenCentre = centre * image.scale().factor();
    // The centre is scaled before rounding so a half-pixel layout position survives. Centre 96.5
    // at factor 2 is 193, and a 40-pixel-wide text then starts at screen column 173.
    const int left = static_cast<int>(std::lround(screenCentre - textWidth(screenStyle, text) / 2.0));
    drawScreenText(image, screenStyle, text, left, image.scale().toScreen(baseline), color);
}

}  // namespace generator
