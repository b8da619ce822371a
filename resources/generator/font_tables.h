// The glyph tables of the seven font ids, written as C++ source for the
// `embedded_fonts` library.
#pragma once

#include <string>

#include "resources/generator/typeface.h"

namespace generator {

// The Liberation faces that stand in for the fonts the editors name.
struct FontSet {
    Typeface& sans;        // "Arial"
    Typeface& sansBold;    // "Arial" bold
    Typeface& serif;       // "Symbol": Greek letters where that font has them
    Typeface& narrowBold;  // lettering of the pictures only
};

// Font id 0..6 as the editors select it: face, character height and the
// character each printable ASCII code shows.
struct FontChoice {
    Typeface* face;
    int pixels;
    bool symbolLetters;  // letters map to Greek as in the "Symbol" font
};
FontChoice fontChoice(const FontSet& fonts, int id);
char32_t shownCharacter(const FontChoice& choice, char ascii);

// The tables at 100 %, and those of the editor's fonts (panel_layout.h) at
// every other drawn scale, packed. Also draws every glyph of the 100 %
// tables into the PNG `samplePath`.
void writeFontTables(const FontSet& fonts, const std::string& path, const std::string& samplePath);

}  // namespace generator
