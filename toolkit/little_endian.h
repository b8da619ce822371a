// Reading the little-endian fields and blue-green-red pixels of the pictures
// this project stores (BMP files and packed scale pictures).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace toolkit::little_endian {

inline std::uint16_t readU16(std::span<const unsigned char> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::uint32_t readU32(std::span<const unsigned char> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

inline std::int32_t readI32(std::span<const unsigned char> bytes, std::size_t at) {
    return static_cast<std::int32_t>(readU32(bytes, at));
}

// Three bytes blue, green, red as a 0x00RRGGBB word.
inline std::uint32_t pixelFromBgr(const unsigned char* bgr) {
    return std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | std::uint32_t{bgr[0]};
}

}  // namespace toolkit::little_endian
