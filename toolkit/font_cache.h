// The glyph tables one editor writes with at its scale. At 100 % they are the
// embedded tables themselves; at another scale each font is made on its
// first use and kept while the editor is open: unpacked where the library
// carries it drawn at that scale, filtered down from the next larger drawn
// scale between two, and, for a font the library carries at 100 % only, its
// glyphs enlarged.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/embedded_fonts.h"
#include "toolkit/scale.h"

namespace toolkit {

class FontCache {
public:
    explicit FontCache(Scale scale = {}) : fontScale(scale) {}

    Scale scale() const { return fontScale; }
    // Font `id` (outside 0..6: font 0) at the scale. Without memory to make
    // it, the 100 % table: text too small beats no text.
    const EmbeddedFont& font(std::int32_t id);

private:
    struct MadeFont {
        EmbeddedFont font{};
        std::vector<GlyphImage> glyphs;
        std::vector<std::uint8_t> coverage;
    };
    MadeFont* make(std::int32_t id) const;

    Scale fontScale;
    std::array<std::unique_ptr<MadeFont>, kFontCount> made;
};

}  // namespace toolkit
