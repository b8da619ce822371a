// TrueType faces rasterised with FreeType into grey-level coverage, for the
// embedded glyph tables and for the lettering of the pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "resources/generator/image.h"

namespace generator {

struct RenderedGlyph {
    int left = 0;  // pen position to the first coverage column
    int top = 0;   // baseline up to the first coverage row
    int width = 0;
    int height = 0;
    int advance = 0;                     // whole pixels
    std::vector<std::uint8_t> coverage;  // width × height, rows top to bottom
};

class Typeface {
public:
    // Throws std::runtime_error when the file cannot be read as a font.
    explicit Typeface(const std::string& path);
    ~Typeface();
    Typeface(const Typeface&) = delete;
    Typeface& operator=(const Typeface&) = delete;

    // Character height (the em) of `pixels`, as the font table means it.
    void setPixelSize(int pixels);
    bool hasGlyph(char32_t code) const;
    RenderedGlyph render(char32_t code) const;
    // Extra advance between a pair of characters (usually 0 or negative).
    int kerning(char32_t left, char32_t right) const;

private:
    struct Handles;
    std::unique_ptr<Handles> handles;
};

// A face at one size with extra spacing between letters, for lettering; both
// in layout pixels.
struct TextStyle {
    Typeface* face;
    int pixels;
    int tracking = 0;

    // The same lettering at `scale`: size and spacing in screen pixels.
    TextStyle at(Scale scale) const;
};

// In the style's own pixels.
int textWidth(const TextStyle& style, std::string_view text);
// Draws `text` centred on the column `centre` (layout pixels; a half-pixel
// position is allowed) on the baseline `baseline` (the layout row under the
// letters), rasterised at the image's scale.
void drawCentredText(Image& image, const TextStyle& style, std::string_view text, double centre,
                     int baseline, Rgb color);

}  // namespace generator
