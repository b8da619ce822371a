// The scales the generator draws every picture and glyph table at, and the
// compact form the libraries carry them in. The 100 % pictures stay .bmp
// files (Windows bitmap resources 128, 129, 130); every other scale is packed:
// each picture as the runs that differ from its 100 % picture enlarged pixel
// by pixel (most of a panel does not), each glyph table's coverage as runs of
// empty, full and other pixels. The plug-ins decode both with their own small
// code; nothing is loaded at run time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace resources {

inline constexpr std::array<std::int32_t, 5> kDrawnScales{100, 150, 200, 300, 400};

// The smallest drawn scale at or above `percent` (a scale between two drawn
// ones is made from the larger, filtered down); the largest above them all.
constexpr std::int32_t drawnScaleFor(std::int32_t percent) {
    for (const std::int32_t drawn : kDrawnScales)
        if (drawn >= percent) return drawn;
    return kDrawnScales.back();
}

// The resource id of picture `id` (128, 129, 130) packed at `percent`: 15128
// is the background at 150 %. Below 65536, as Windows resource ids must be.
constexpr std::int32_t packedPictureId(std::int32_t id, std::int32_t percent) { return percent * 100 + id; }
static_assert(packedPictureId(130, kDrawnScales.back()) < 65536);

// A packed picture: a header, a palette of the colours its runs use most (up
// to 255 of blue, green, red), then runs until every pixel, row by row from
// the top, is given. Each run starts with a number (count << 2 | kind) in the
// variable-length form below; `literal` runs follow it with count pixels,
// `repeat` runs with one. A pixel is a palette index, or kOwnColour followed
// by its blue, green and red.
namespace packed_picture {
inline constexpr std::array<unsigned char, 4> kMagic{'P', 'K', 'P', 'X'};
// Magic, then width, height, percent and palette entries (u16 each, little-endian).
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::size_t kMaxPalette = 255;
inline constexpr unsigned char kOwnColour = 255;
enum Kind : std::uint32_t {
    predicted = 0,  // the 100 % picture's pixel under each
    literal = 1,
    repeat = 2,
};
}  // namespace packed_picture

// Packed glyph coverage: runs of (count << 2 | kind) until the table's
// coverage is complete; `literal` runs follow with count coverage bytes.
namespace packed_coverage {
enum Kind : std::uint32_t {
    empty = 0,  // coverage 0
    full = 1,   // coverage 255
    literal = 2,
};
}  // namespace packed_coverage

// Numbers of up to 32 bits, seven bits a byte, low bits first; the top bit of
// a byte says another follows.
template <class Output>
void putPackedNumber(Output& bytes, std::uint32_t number) {
    while (number >= 0x80) {
        bytes.push_back(static_cast<unsigned char>(number | 0x80));
        number >>= 7;
    }
    bytes.push_back(static_cast<unsigned char>(number));
}

// Reads one number at `at` and moves past it; none when the bytes end first
// or it is longer than 32 bits.
inline std::optional<std::uint32_t> takePackedNumber(std::span<const unsigned char> bytes, std::size_t& at) {
    std::uint32_t number = 0;
    for (int shift = 0; shift < 35 && at < bytes.size(); shift += 7) {
        const unsigned char byte = bytes[at++];
        if (shift == 28 && byte > 0x0F) return std::nullopt;
        number |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return number;
    }
    return std::nullopt;
}

// One run of a packed picture or coverage: its kind (the low two bits of its
// number) and how many pixels or bytes it gives.
struct PackedRun {
    std::uint32_t kind;
    std::size_t count;
};

// Reads the run at `at` and moves past its number; none when the bytes end
// first, or it gives nothing or more than the `remaining` still wanted.
inline std::optional<PackedRun> takePackedRun(std::span<const unsigned char> bytes, std::size_t& at,
                                              std::size_t remaining) {
    const std::optional<std::uint32_t> number = takePackedNumber(bytes, at);
    if (!number) return std::nullopt;
    const std::size_t count = *number >> 2;
    if (count == 0 || count > remaining) return std::nullopt;
    return PackedRun{*number & 3u, count};
}

}  // namespace resources
