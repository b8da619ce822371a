#include "resources/generator/font_tables.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "panel/panel_layout.h"
#include "resources/drawn_scales.h"
#include "resources/generator/image_files.h"
#include "toolkit/embedded_fonts.h"

namespace generator {
namespace {

using toolkit::kFontCount;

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

// Font `id` rasterised at its table size times `scale`.
FontTable renderTable(const FontSet& fonts, int id, Scale scale) {
    const FontChoice choice = fontChoice(fonts, id);
    FontTable table;
    table.pixels = static_cast<int>(std::lround(choice.pixels * scale.factor()));
    choice.face->setPixelSize(table.pixels);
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

void writeGlyphs(std::ostream& out, const FontTable& table, const std::string& name) {
    out << "constexpr GlyphImage " << name << "Glyphs[kGlyphCount] = {\n";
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

template <class Bytes>
void writeBytes(std::ostream& out, const Bytes& bytes) {
    int column = 0;
    for (const auto value : bytes) out << (column++ % 24 == 0 ? "\n    " : "") << int(value) << ',';
}

std::vector<std::uint8_t> coverageOf(const FontTable& table) {
    std::vector<std::uint8_t> coverage;
    for (const auto& glyph : table.glyphs) coverage.insert(coverage.end(), glyph.coverage.begin(), glyph.coverage.end());
    return coverage;
}

void writeTable(std::ostream& out, const FontTable& table, int id) {
    const std::string name = "font" + std::to_string(id);
    out << "constexpr std::uint8_t " << name << "Coverage[] = {";
    writeBytes(out, coverageOf(table));
    out << "\n    0};\n\n";
    writeGlyphs(out, table, name);
}

// The coverage as runs of empty, full and other bytes (resources/drawn_scales.h).
std::vector<unsigned char> packCoverage(const std::vector<std::uint8_t>& coverage) {
    namespace packed = resources::packed_coverage;
    std::vector<unsigned char> bytes;
    const auto kindOf = [](std::uint8_t value) {
        return value == 0 ? packed::empty : value == 255 ? packed::full : packed::literal;
    };
    for (std::size_t at = 0; at < coverage.size();) {
        const auto kind = kindOf(coverage[at]);
        std::size_t end = at + 1;
        // A literal run also takes single empty or full bytes: a run of its
        // own would cost more than the byte.
        const auto continues = [&](std::size_t next) {
            if (kindOf(coverage[next]) == kind) return true;
            if (kind != packed::literal) return false;
            return next + 1 >= coverage.size() || kindOf(coverage[next + 1]) == packed::literal;
        };
        while (end < coverage.size() && continues(end)) ++end;
        resources::putPackedNumber(bytes, static_cast<std::uint32_t>((end - at) << 2 | kind));
        if (kind == packed::literal) bytes.insert(bytes.end(), coverage.begin() + static_cast<std::ptrdiff_t>(at),
                                                  coverage.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return bytes;
}

// Returns the bytes the packed coverage takes.
std::size_t writePackedTable(std::ostream& out, const FontTable& table, int id, int percent) {
    const std::string name = "font" + std::to_string(id) + "At" + std::to_string(percent);
    const std::vector<std::uint8_t> coverage = coverageOf(table);
    const std::vector<unsigned char> packed = packCoverage(coverage);
    out << "constexpr unsigned char " << name << "Packed[] = {";
    writeBytes(out, packed);
    out << "\n    0};\n\n";
    writeGlyphs(out, table, name);
    return packed.size();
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
    Image sheet(width, height, Scale(), {0, 0, 0});
    int baseline = kMargin;
    for (const auto& table : tables) {
        baseline += table.ascent;
        int pen = kMargin;
        for (const auto& glyph : table.glyphs) {
            for (int y = 0; y < glyph.height; ++y)
                for (int x = 0; x < glyph.width; ++x)
                    sheet.blendScreen(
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
        tables.push_back(renderTable(fonts, id, Scale()));
        writeTable(out, tables.back(), id);
    }
    struct Packed {
        int id;
        int percent;
        FontTable table;
        std::size_t bytes;
    };
    std::vector<Packed> packedTables;
    for (const int percent : resources::kDrawnScales) {
        if (percent == 100) continue;
        for (const int id : panel::layout::kScaledFonts) {
            FontTable table = renderTable(fonts, id, Scale(percent));
            const std::size_t bytes = writePackedTable(out, table, id, percent);
            packedTables.push_back({id, percent, std::move(table), bytes});
        }
    }
    out << "constexpr EmbeddedFont kFonts[] = {\n";
    for (int id = 0; id < kFontCount; ++id) {
        const FontTable& table = tables[static_cast<std::size_t>(id)];
        out << "    {" << table.pixels << ", " << table.ascent << ", " << table.descent << ", font"
            << id << "Glyphs, font" << id << "Coverage},\n";
    }
    out << "};\n\nconstexpr PackedFont kPackedFonts[] = {\n";
    for (const Packed& packed : packedTables) {
        const std::string name = "font" + std::to_string(packed.id) + "At" + std::to_string(packed.percent);
        out << "    {" << packed.percent << ", " << packed.id << ", {" << packed.table.pixels << ", "
            << packed.table.ascent << ", " << packed.table.descent << ", " << name << "Glyphs, nullptr}, " << name
            << "Packed, " << packed.bytes << ", " << coverageOf(packed.table).size() << "},\n";
    }
    out << "};\n\n}  // namespace\n\n"
           "const EmbeddedFont& embeddedFont(int id) {\n"
           "    return kFonts[id >= 0 && id < "
        << kFontCount
        << " ? id : 0];\n}\n\n"
           "const PackedFont* packedFont(int id, int percent) {\n"
           "    for (const PackedFont& font : kPackedFonts)\n"
           "        if (font.id == id && font.percent == percent) return &font;\n"
           "    return nullptr;\n}\n\n"
           "}  // namespace toolkit\n";
    std::ofstream file(path, std::ios::trunc);
    file << out.str();
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
    writePng(samplePath, sampleSheet(tables));
}

}  // namespace generator
