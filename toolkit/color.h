// Colours: red, green, blue and a fourth byte that no drawing reads.
#pragma once

#include <cstdint>

namespace toolkit {

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t unused = 0;

    // The pixel value of a software raster: 0x00RRGGBB.
    constexpr std::uint32_t pixel() const {
        return (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | std::uint32_t{blue};
    }
    static constexpr Color fromPixel(std::uint32_t pixel) {
        return {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                static_cast<std::uint8_t>(pixel), 0};
    }

    // Colours "differ" only in red, green and blue; the fourth byte is ignored.
    constexpr bool sameAs(const Color& other) const {
        return red == other.red && green == other.green && blue == other.blue;
    }
};

namespace colors {
inline constexpr Color transparencyKey{255, 255, 255, 0};
inline constexpr Color black{0, 0, 0, 0};
inline constexpr Color white{255, 255, 255, 0};
inline constexpr Color grey{127, 127, 127, 0};
inline constexpr Color red{255, 0, 0, 0};
inline constexpr Color green{0, 255, 0, 0};
inline constexpr Color blue{0, 0, 255, 0};
inline constexpr Color yellow{255, 255, 0, 0};
inline constexpr Color magenta{255, 0, 255, 0};
inline constexpr Color cyan{0, 255, 255, 0};
}  // namespace colors

}  // namespace toolkit
