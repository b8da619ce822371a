// The one BMP layout this project writes and reads: a 14-byte file header, a
// 40-byte info header, an optional palette of 4-byte entries (blue, green,
// red, unused) and uncompressed rows padded to 4 bytes. Windows' resource
// compiler takes these files as they stand; Linux libraries embed the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace resources::bmp {

inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::size_t kInfoHeaderSize = 40;   // the classic info header
inline constexpr std::uint16_t kSignature = 0x4D42;  // "BM", little-endian
inline constexpr std::uint32_t kUncompressed = 0;    // BI_RGB
inline constexpr std::size_t kPaletteEntrySize = 4;
inline constexpr std::uint32_t kMaxPaletteEntries = 256;

// Byte offsets of the fields, counted from the start of the file.
inline constexpr std::size_t kFileSizeField = 2;
inline constexpr std::size_t kPixelOffsetField = 10;
inline constexpr std::size_t kInfoSizeField = 14;
inline constexpr std::size_t kWidthField = 18;
inline constexpr std::size_t kHeightField = 22;  // negative: rows stored top to bottom
inline constexpr std::size_t kPlanesField = 26;
inline constexpr std::size_t kBitsField = 28;
inline constexpr std::size_t kCompressionField = 30;
inline constexpr std::size_t kImageSizeField = 34;
inline constexpr std::size_t kHorizontalResolutionField = 38;
inline constexpr std::size_t kVerticalResolutionField = 42;
inline constexpr std::size_t kColorsUsedField = 46;
inline constexpr std::size_t kColorsImportantField = 50;

// Bytes of one stored row: whole 32-bit words.
constexpr std::size_t rowStride(std::size_t width, std::size_t bitsPerPixel) {
    return (width * bitsPerPixel + 31) / 32 * 4;
}

}  // namespace resources::bmp
