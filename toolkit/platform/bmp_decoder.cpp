#include "toolkit/platform/bmp_decoder.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "resources/bmp_format.h"
#include "toolkit/little_endian.h"

namespace toolkit {
namespace {

namespace bmp = resources::bmp;

// Larger pictures than any editor needs are refused before allocating.
constexpr std::int64_t kMaxSide = 16384;

using little_endian::pixelFromBgr;
using little_endian::readI32;
using little_endian::readU16;
using little_endian::readU32;

// One stored row of 24-bit pixels (blue, green, red) as 0x00RRGGBB words.
// On little-endian machines each pixel is read as a 32-bit word whose top
// byte (the next pixel's, or padding) is masked off: twice as fast as three
// byte loads, which counts because the first editor of a library waits for
// its background. The last pixel of a row is read byte by byte, as a row
// need not be followed by padding or another row.
void readColourRow(const unsigned char* source, std::uint32_t* target, std::int32_t width) {
    std::int32_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 1 < width; ++x) {
            std::uint32_t word;
            std::memcpy(&word, source + 3 * static_cast<std::size_t>(x), sizeof word);
            target[x] = word & 0x00FFFFFFu;
        }
    }
    for (; x < width; ++x) target[x] = pixelFromBgr(source + 3 * static_cast<std::size_t>(x));
}

// Header fields that decide how the pixel rows are read.
struct Layout {
    std::int32_t width = 0;
    std::int32_t height = 0;  // always positive here
    bool topDown = false;
    std::uint16_t bits = 0;
    std::size_t paletteAt = 0;
    std::size_t paletteEntries = 0;
    std::size_t pixelsAt = 0;
    std::size_t stride = 0;
};

bool readLayout(std::span<const unsigned char> file, Layout& layout) {
    if (file.size() < bmp::kFileHeaderSize + bmp::kInfoHeaderSize) return false;
    if (readU16(file, 0) != bmp::kSignature) return false;
    const std::uint32_t infoSize = readU32(file, bmp::kInfoSizeField);
    if (infoSize < bmp::kInfoHeaderSize || infoSize > file.size() - bmp::kFileHeaderSize)
        return false;
    if (readU16(file, bmp::kPlanesField) != 1) return false;
    if (readU32(file, bmp::kCompressionField) != bmp::kUncompressed) return false;

    layout.bits = readU16(file, bmp::kBitsField);
    if (layout.bits != 8 && layout.bits != 24) return false;

    const std::int64_t width = readI32(file, bmp::kWidthField);
    const std::int64_t signedHeight = readI32(file, bmp::kHeightField);
    const std::int64_t height = std::llabs(signedHeight);
    if (width <= 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
    layout.width = static_cast<std::int32_t>(width);
    layout.height = static_cast<std::int32_t>(height);
    layout.topDown = signedHeight < 0;

    layout.paletteAt = bmp::kFileHeaderSize + infoSize;
    if (layout.bits == 8) {
        const std::uint32_t used = readU32(file, bmp::kColorsUsedField);
        if (used > bmp::kMaxPaletteEntries) return false;
        layout.paletteEntries = used == 0 ? bmp::kMaxPaletteEntries : used;
        if (layout.paletteEntries * bmp::kPaletteEntrySize > file.size() - layout.paletteAt)
            return false;
    }

    layout.pixelsAt = readU32(file, bmp::kPixelOffsetField);
    layout.stride = bmp::rowStride(static_cast<std::size_t>(width), layout.bits);
    // Sides are at most 16384, so the product stays far inside 64 bits.
    const std::size_t pixelBytes = layout.stride * static_cast<std::size_t>(height);
    return layout.pixelsAt <= file.size() && pixelBytes <= file.size() - layout.pixelsAt;
}

}  // namespace

Size bmpSize(std::span<const unsigned char> file) {
    Layout layout;
    if (!readLayout(file, layout)) return {};
    return {layout.width, layout.height};
}

bool decodeBmp(std::span<const unsigned char> file, SoftwareRaster& image) {
    image = SoftwareRaster{};
    Layout layout;
    if (!readLayout(file, layout)) return false;

    SoftwareRaster decoded(layout.width, layout.height);
    for (std::int32_t y = 0; y < layout.height; ++y) {
        const std::int32_t storedRow = layout.topDown ? y : layout.height - 1 - y;
        const unsigned char* source =
            file.data() + layout.pixelsAt + static_cast<std::size_t>(storedRow) * layout.stride;
        std::uint32_t* target = decoded.row(y);
        if (layout.bits == 24) {
            readColourRow(source, target, layout.width);
            continue;
        }
        for (std::int32_t x = 0; x < layout.width; ++x) {
            const std::size_t index = source[x];
            if (index >= layout.paletteEntries) return false;
            target[x] =
                pixelFromBgr(file.data() + layout.paletteAt + index * bmp::kPaletteEntrySize);
        }
    }
    image = std::move(decoded);
    return true;
}

}  // namespace toolkit
