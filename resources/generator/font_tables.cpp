#include "resources/generator/font_tables.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "resources/generator/image_files.h"
#include "toolkit/embedded_fonts.h"

namespace generator {
namespace {

constexpr int kFontCount = 7;

// The Symbol font's characters at the ASCII codes where they differ from
// ASCII (letters become Greek, a few signs become mathematical ones).
constexpr std::array<char32_t, 26> kSymbolCapitals{
    U'Α', U'Β', U'Χ', U'Δ', U'Ε', U'Φ', U'Γ', U'Η', U'Ι', U'ϑ', U'Κ', U'Λ', U'Μ',
    U'Ν', U'Ο', U'Π', U'Θ', U'Ρ', U'Σ', U'Τ', U'Υ', U'ς', U'Ω', U'Ξ', U'Ψ', U'Ζ'};
constexpr std::array<char32_t, 26> kSymbolSmall{
    U'α', U'β', U'χ', U'δ', U'ε', U'φ', U'γ', U'η', U'ι', U'ϕ', U'κ', U'λ', U'μ',
    U'ν', U'ο', U'π', U'θ', U'ρ', U'σ', U'τ', U'υ', U'ϖ', U'ω', U'ξ', U'ψ', U'ζ'};

constexpr std::pair<char, char32_t> kSymbolSigns[] = {
    {'"', U'∀'}, {'$', U'∃'},  {'\'', U'∋'}, {'*', U'∗'}, {'-', U'−'},
    {'@', U'≅'}, {'\\', U'∴'}, {'^', U'⊥'},  {'~', U'∼'},
};

char32_t symbolCharacter(char ascii) {
    if (ascii >= 'A' && ascii <= 'Z') return kSymbolCapitals[static_cast<std::size_t>(ascii - 'A')];
    if (ascii >= 'a' && ascii <= 'z') return kSymbolSmall[static_cast<std::size_t>(ascii - 'a')];
    for (const auto& [sign, symbol] : kSymbolSigns)
        if (sign == ascii) return symbol;
    return char32_t(ascii);
}

struct FontTable {
    int pixels = 0;
    int ascent = 0;
    int descent = 0;
    std::vector<RenderedGlyph> glyphs;
};

FontTable renderTable(const FontSet& fonts, int id) {
    const FontChoice choice = fontChoice(fonts, id);
    choice.face->setPixelSize(choice.pixels);
    FontTable table;
    table.pixels = choice.pixels;
    for (int code = toolkit::kFirstGlyph; code <= toolkit::kLastGlyph; ++code) {
        RenderedGlyph glyph = choice.face->render(shownCharacter(choice, static_cast<char>(code)));
        if (glyph.height > 0) {
            table.ascent = std::max(table.ascent, glyph.top);
            table.descent = std::max(table.descent, glyph.height - glyph.top);
        }
        table.glyphs.push_back(std::move(glyph));
    }
    return table;
}

void writeTable(std::ostream& out, const FontTable& table, int id) {
    out << "constexpr std::uint8_t font" << id << "Coverage[] = {";
    int column = 0;
    for (const auto& glyph : table.glyphs) {
        for (const std::uint8_t value : glyph.coverage) {
            out << (column++ % 24 == 0 ? "\n    " : "") << int(value) << ',';
        }
    }
    out << "\n    0};\n\n";
    out << "constexpr GlyphImage font" << id << "Glyphs[kGlyphCount] = {\n";
    std::size_t offset = 0;
    for (std::size_t index = 0; index < table.glyphs.size(); ++index) {
        const RenderedGlyph& glyph = table.glyphs[index];
        out << "    {" << glyph.left << ", " << glyph.top << ", " << glyph.width << ", "
            << glyph.height << ", " << glyph.advance << ", " << offset << "},  // '"
            << char(toolkit::kFirstGlyph + static_cast<int>(index)) << "'\n";
        offset += glyph.coverage.size();
    }
    out << "};\n\n";
}

// Every glyph of every table, one line per font id, drawn from the table's
// own data: what the editors' text will look like.
Image sampleSheet(const std::vector<FontTable>& tables) {
    constexpr int kMargin = 4;
    int width = 0;
    int height = kMargin;
    for (const auto& table : tables) {
        int lineWidth = 0;
        for (const auto& glyph : table.glyphs) lineWidth += glyph.advance;
        width = std::max(width, lineWidth + 2 * kMargin);
        height += table.ascent + table.descent + kMargin;
    }
    Image sheet(width, height, {0, 0, 0});
    int baseline = kMargin;
    for (const auto& table : tables) {
        baseline += table.ascent;
        int pen = kMargin;
        for (const auto& glyph : table.glyphs) {
            for (int y = 0; y < glyph.height; ++y)
                for (int x = 0; x < glyph.width; ++x)
                    sheet.blend(
                        pen + glyph.left + x, baseline - glyph.top + y, {255, 255, 255},
                        glyph.coverage[static_cast<std::size_t>(y * glyph.width + x)] / 255.0);
            pen += glyph.advance;
        }
        baseline += table.descent + kMargin;
    }
    return sheet;
}

}  // namespace

FontChoice fontChoice(const FontSet& fonts, int id) {
    // The font table: id 0 "Arial" 12 bold, 1..4 "Arial" 18, 14, 12, 11,
    // 5 "Small Fonts" 9 (a plain sans at its size), 6 "Symbol" 13.
    const FontChoice table[kFontCount] = {
        {&fonts.sansBold, 12, false}, {&fonts.sans, 18, false}, {&fonts.sans, 14, false},
        {&fonts.sans, 12, false},     {&fonts.sans, 11, false}, {&fonts.sans, 9, false},
        {&fonts.serif, 13, true},
    };
    return table[id >= 0 && id < kFontCount ? id : 0];
}

char32_t shownCharacter(const FontChoice& choice, char ascii) {
    if (!choice.symbolLetters) return char32_t(ascii);
    const char32_t symbol = symbolCharacter(ascii);
    return choice.face->hasGlyph(symbol) ? symbol : char32_t(ascii);
}

void writeFontTables(const FontSet& fonts, const std::string& path, const std::string& samplePath) {
    std::ostringstream out;
    out << "// Made by resource_generator from the Liberation fonts; do not edit.\n"
           "#include \"toolkit/embedded_fonts.h\"\n\n"
           "namespace toolkit {\nnamespace {\n\n";
    std::vector<FontTable> tables;
    for (int id = 0; id < kFontCount; ++id) {
        tables.push_back(renderTable(fonts, id));
        writeTable(out, tables.back(), id);
    }
    out << "constexpr EmbeddedFont kFonts[] = {\n";
    for (int id = 0; id < kFontCount; ++id) {
        const FontTable& table = tables[static_cast<std::size_t>(id)];
        out << "    {" << table.pixels << ", " << table.ascent << ", " << table.descent << ", font"
            << id << "Glyphs, font" << id << "Coverage},\n";
    }
    out << "};\n\n}  // namespace\n\n"
           "const EmbeddedFont& embeddedFont(int id) {\n"
           "    return kFonts[id >= 0 && id < "
        << kFontCount << " ? id : 0];\n}\n\n}  // namespace toolkit\n";
    std::ofstream file(path, std::ios::trunc);
    file << out.str();
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
    writePng(samplePath, sampleSheet(tables));
}

}  // namespace generator
