#include "tests/toolkit/stand_in_resources.h"

#include <array>
#include <map>

#include "toolkit/bitmap_resources.h"
#include "toolkit/embedded_fonts.h"

namespace toolkit_stand_ins {

namespace {

std::map<std::int32_t, toolkit::SoftwareRaster>& pictures() {
    static std::map<std::int32_t, toolkit::SoftwareRaster> registered;
    return registered;
}

constexpr std::array<std::int32_t, 7> kTableSizes = {12, 18, 14, 12, 11, 9, 13};
constexpr int kLargestSize = 18;

// Every glyph but the space is a box half the size wide and three quarters
// high standing on the baseline, full coverage but for a half-covered right
// column, so blending shows; the advance leaves one column free.
struct StandInFont {
    std::array<toolkit::GlyphImage, toolkit::kGlyphCount> glyphs{};
    std::array<std::uint8_t, kLargestSize * kLargestSize> coverage{};
    toolkit::EmbeddedFont font{};

    StandInFont(const StandInFont&) = delete;  // `font` points into this object
    explicit StandInFont(std::int32_t size) {
        const auto width = static_cast<std::uint16_t>(size / 2);
        const auto height = static_cast<std::uint16_t>(size * 3 / 4);
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column)
                coverage[static_cast<std::size_t>(row * width + column)] =
                    column + 1 == width ? 128 : 255;
        }
        for (auto& glyph : glyphs)
            glyph = {0, static_cast<std::int16_t>(height), width, height,
                     static_cast<std::int16_t>(width + 1), 0};
        glyphs[0] = {0, 0, 0, 0, static_cast<std::int16_t>(width + 1), 0};  // ' '
        font = {size, static_cast<std::int16_t>(height), static_cast<std::int16_t>(size / 4),
                glyphs.data(), coverage.data()};
    }
};

}  // namespace

void registerPicture(std::int32_t id, const toolkit::SoftwareRaster& picture) {
    pictures()[id] = picture;
}

void clearPictures() { pictures().clear(); }

}  // namespace toolkit_stand_ins

namespace toolkit {

bool loadBitmapResource(std::int32_t id, SoftwareRaster& image) {
    const auto found = toolkit_stand_ins::pictures().find(id & 0xFFFF);
    if (found == toolkit_stand_ins::pictures().end()) {
        image = SoftwareRaster();
        return false;
    }
    image = found->second;
    return true;
}

const EmbeddedFont& embeddedFont(int id) {
    static const std::array<toolkit_stand_ins::StandInFont, 7> fonts = {
        toolkit_stand_ins::StandInFont(toolkit_stand_ins::kTableSizes[0]),
        toolkit_stand_ins::StandInFont(toolkit_stand_ins::kTableSizes[1]),
        toolkit_stand_ins::StandInFont(toolkit_stand_ins::kTableSizes[2]),
        toolkit_stand_ins::StandInFont(toolkit_stand_ins::kTableSizes[3]),
        toolkit_stand_ins::StandInFont(toolkit_stand_ins::kTableSizes[4]),
        toolkit_stand_ins::StandInFont(toolkit_stand_ins::kTableSizes[5]),
        toolkit_stand_ins::StandInFont(toolkit_stand_ins::kTableSizes[6])};
    return fonts[static_cast<std::size_t>(id >= 0 && id < 7 ? id : 0)].font;
}

}  // namespace toolkit
