/*
 * Builds BMP files in memory with makeBmp and checks the decoder, the header-only size reader and
 * the resource loader against them. Valid files are compared pixel by pixel with the function that
 * produced them, in both row orders and with padded rows. Each bad file starts as a valid 8-bit
 * picture with one field or byte spoiled, is copied to its exact size and must fail, clear the
 * raster and give no size unless only a pixel is bad. The test program supplies its own
 * resources::embeddedBitmaps table, whose entries point into two of these files, so the loader's
 * lookup by id can be tested.
 */
#include "toolkit/platform/bmp_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "resources/bmp_format.h"
#include "resources/embedded_bitmaps.h"
#include "toolkit/bitmap_resources.h"

namespace {

namespace bmp = resources::bmp;
using Bytes = std::vector<unsigned char>;

// Writes the lowest byte first, as BMP fields are little-endian: 0x12345678 becomes 78 56 34 12.
void putU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes[at + static_cast<std::size_t>(shift / 8)] =
            static_cast<unsigned char>(value >> shift);
}

void putU16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<unsigned char>(value);
    bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}

// A BMP file whose pixel at (x, y) of the picture (top row first) is
// `pixel(x, y)`: a colour for 24 bits, a palette index for 8 bits.
Bytes makeBmp(int bits, int width, int height, bool topDown, std::vector<std::uint32_t> palette,
              const std::function<std::uint32_t(int, int)>& pixel) {
    // Row length in the file, padded by bmp::rowStride; the file size and every row address depend
    // on it.
    const std::size_t stride =
        bmp::rowStride(static_cast<std::size_t>(width), static_cast<std::size_t>(bits));
    const std::size_t pixelsAt =
        bmp::kFileHeaderSize + bmp::kInfoHeaderSize + palette.size() * bmp::kPaletteEntrySize;
    // The valid cases pass only if the decoder never reads these leftover bytes as pixels.
    Bytes bytes(pixelsAt + stride * static_cast<std::size_t>(height), 0xEE);  // padding is junk
    putU16(bytes, 0, bmp::kSignature);
    putU32(bytes, bmp::kFileSizeField, static_cast<std::uint32_t>(bytes.size()));
    // Four reserved bytes, set to zero.
    putU32(bytes, 6, 0);
    putU32(bytes, bmp::kPixelOffsetField, static_cast<std::uint32_t>(pixelsAt));
    putU32(bytes, bmp::kInfoSizeField, bmp::kInfoHeaderSize);
    putU32(bytes, bmp::kWidthField, static_cast<std::uint32_t>(width));
    // A negative height marks top-down rows: height 2 top-down is stored as 0xFFFFFFFE.
    putU32(bytes, bmp::kHeightField, static_cast<std::uint32_t>(topDown ? -height : height));
    putU16(bytes, bmp::kPlanesField, 1);
    putU16(bytes, bmp::kBitsField, static_cast<std::uint16_t>(bits));
    // Clears every 4-byte field from compression to the end of the info header, so compression is
    // 0 (uncompressed); the colours-used field is cleared too, so it must be written after this
    // loop.
    for (std::size_t at = bmp::kCompressionField; at < bmp::kFileHeaderSize + bmp::kInfoHeaderSize;
         at += 4)
        putU32(bytes, at, 0);
    putU32(bytes, bmp::kColorsUsedField, static_cast<std::uint32_t>(palette.size()));
    for (std::size_t entry = 0; entry < palette.size(); ++entry)
        putU32(bytes, bmp::kFileHeaderSize + bmp::kInfoHeaderSize + entry * bmp::kPaletteEntrySize,
               palette[entry]);  // 0x00RRGGBB little-endian is blue, green, red, 0
    // Bottom-up files store the picture's last row first: with height 2, picture row 0 goes to the
    // second stored row.
    for (int y = 0; y < height; ++y) {
        const std::size_t row =
            pixelsAt + stride * static_cast<std::size_t>(topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t value = pixel(x, y);
            // An 8-bit pixel is one palette index byte, a 24-bit one is blue, green and red from
            // the lowest byte up.
            if (bits == 8) {
                bytes[row + static_cast<std::size_t>(x)] = static_cast<unsigned char>(value);
            } else {
                const std::size_t at = row + 3 * static_cast<std::size_t>(x);
                bytes[at] = static_cast<unsigned char>(value);
                bytes[at + 1] = static_cast<unsigned char>(value >> 8);
                bytes[at + 2] = static_cast<unsigned char>(value >> 16);
            }
        }
    }
    return bytes;
}

// Every channel stays below 0x100 for the sizes used, so none carries into the next: x = 3, y = 1
// gives 0x4080C0 + 0x0A0000 = 0x4A80C0.
std::uint32_t colourAt(int x, int y) {
    return static_cast<std::uint32_t>(0x102030 * (x + 1) + 0x0A0000 * y);
}
const std::vector<std::uint32_t> kPalette{0x000000, 0xFF8000, 0x1234AB};
// Cycles through indices 0, 1 and 2, so every palette entry is used and none lies past the
// palette.
std::uint32_t indexAt(int x, int y) { return static_cast<std::uint32_t>((x + y) % 3); }

// Width 3 and 5 leave padding at the end of every row (9 of 12, 5 of 8 bytes).
Bytes colourFile(bool topDown) { return makeBmp(24, 3, 2, topDown, {}, colourAt); }
Bytes paletteFile(bool topDown) { return makeBmp(8, 5, 2, topDown, kPalette, indexAt); }

struct ValidCase {
    const char* name;
    Bytes file;
    // Maps a picture position to the value image.pixel must return there.
    std::function<std::uint32_t(int, int)> expected;
    int width, height;
};

TEST(BmpDecoder, ReadsPaletteAndColourFilesInBothRowOrders) {
    const auto fromPalette = [](int x, int y) { return kPalette[indexAt(x, y)]; };
    // A palette at the 256-entry limit, with one entry that differs, so a wrong palette offset or
    // index shows.
    std::vector<std::uint32_t> fullPalette(256, 0x445566);
    fullPalette[7] = 0xABCDEF;
    const ValidCase cases[] = {
        {"24-bit bottom-up", colourFile(false), colourAt, 3, 2},
        {"24-bit top-down", colourFile(true), colourAt, 3, 2},
        {"24-bit rows without padding", makeBmp(24, 4, 2, false, {}, colourAt), colourAt, 4, 2},
        {"8-bit bottom-up", paletteFile(false), fromPalette, 5, 2},
        {"8-bit top-down", paletteFile(true), fromPalette, 5, 2},
        {"8-bit, 256 entries",
         makeBmp(8, 2, 1, false, fullPalette, [](int x, int) { return x == 0 ? 7u : 0u; }),
         [](int x, int) { return x == 0 ? 0xABCDEFu : 0x445566u; }, 2, 1},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        toolkit::SoftwareRaster image;
        ASSERT_TRUE(toolkit::decodeBmp(testCase.file, image));
        ASSERT_EQ(image.width(), testCase.width);
        ASSERT_EQ(image.height(), testCase.height);
        // The size read from the headers alone must agree with the decoded picture.
        EXPECT_EQ(toolkit::bmpSize(testCase.file), (toolkit::Size{testCase.width, testCase.height}));
        for (int y = 0; y < testCase.height; ++y)
            for (int x = 0; x < testCase.width; ++x)
                EXPECT_EQ(image.pixel(x, y), testCase.expected(x, y)) << x << ',' << y;
    }
}

struct BadCase {
    const char* name;
    std::function<void(Bytes&)> spoil;
    // True means bmpSize must give an empty Size, false that it must still give the valid 5 by 2.
    bool headersRefused = true;  // else only the pixels are bad, and the size can be read
};

TEST(BmpDecoder, RefusesMalformedFilesWithoutReadingPastThem) {
    const BadCase cases[] = {
        {"empty", [](Bytes& file) { file.clear(); }},
        {"headers only",
         [](Bytes& file) { file.resize(bmp::kFileHeaderSize + bmp::kInfoHeaderSize); }},
        {"last byte missing", [](Bytes& file) { file.pop_back(); }},
        {"not BM", [](Bytes& file) { file[0] = 'X'; }},
        {"run-length compressed", [](Bytes& file) { putU32(file, bmp::kCompressionField, 1); }},
        {"32 bits", [](Bytes& file) { putU16(file, bmp::kBitsField, 32); }},
        {"two planes", [](Bytes& file) { putU16(file, bmp::kPlanesField, 2); }},
        {"width 0", [](Bytes& file) { putU32(file, bmp::kWidthField, 0); }},
        {"negative width", [](Bytes& file) { putU32(file, bmp::kWidthField, 0xFFFFFFFB); }},
        {"height 0", [](Bytes& file) { putU32(file, bmp::kHeightField, 0); }},
        {"huge dimensions",
         [](Bytes& file) {
             // The pixel count, 2^60, is far beyond the bytes present.
             putU32(file, bmp::kWidthField, 1u << 30);
             putU32(file, bmp::kHeightField, 1u << 30);
         }},
        {"large dimensions, little data",
         [](Bytes& file) {
             // An 8-bit picture of this size claims 256,000,000 bytes of pixels against a file of
             // a few dozen.
             putU32(file, bmp::kWidthField, 16000);
             putU32(file, bmp::kHeightField, 16000);
         }},
        {"most negative height",
         [](Bytes& file) {
             // INT32_MIN as a height: its negation doesn't fit in 32 bits, so the top-down height
             // can't be formed by negating it.
             putU32(file, bmp::kHeightField,
                    static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min()));
         }},
        {"pixels start past the end",
         [](Bytes& file) {
             // Even one byte past the end must be refused.
             putU32(file, bmp::kPixelOffsetField, static_cast<std::uint32_t>(file.size()) + 1);
         }},
        {"pixel offset wraps around",
         [](Bytes& file) { putU32(file, bmp::kPixelOffsetField, 0xFFFFFFF0); }},
        {"info header past the end",
         [](Bytes& file) { putU32(file, bmp::kInfoSizeField, 0x7FFFFFFF); }},
        {"info header too short", [](Bytes& file) { putU32(file, bmp::kInfoSizeField, 12); }},
        {"more than 256 palette entries",
         [](Bytes& file) { putU32(file, bmp::kColorsUsedField, 300); }},
        {"index past the palette",
         [](Bytes& file) {
             // The first pixel of the bottom-up file is the picture's bottom-left one; index 3 is
             // past the three-entry palette while the headers stay valid.
             const std::size_t pixelsAt = file.size() - 16;  // two rows of 8 bytes
             file[pixelsAt] = 3;
         },
         false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Bytes file = paletteFile(false);
        testCase.spoil(file);
        // An exact-size copy, so a read past the end is a read outside the allocation.
        const std::vector<unsigned char> exact(file.begin(), file.end());
        // The raster starts non-empty, so image.empty() afterwards shows that a failed decode
        // clears it.
        toolkit::SoftwareRaster image(4, 4);
        EXPECT_FALSE(toolkit::decodeBmp(exact, image));
        EXPECT_TRUE(image.empty());
        EXPECT_EQ(toolkit::bmpSize(exact), (testCase.headersRefused ? toolkit::Size{} : toolkit::Size{5, 2}));
    }
}

// These vectors are built before any test runs, and the resource table below points into their
// storage.
const Bytes kBackgroundFile = colourFile(false);
const Bytes kHandleFile = paletteFile(true);

}  // namespace

// The embedded table of this test program: two pictures.
namespace resources {
// Holds ids 128 and 130 but not 129, so the loader has both a hit and a miss to find.
std::span<const EmbeddedBitmap> embeddedBitmaps() {
    static const EmbeddedBitmap table[] = {
        {128, kBackgroundFile.data(), kBackgroundFile.size()},
        {130, kHandleFile.data(), kHandleFile.size()},
    };
    return table;
}
}  // namespace resources

namespace {

TEST(EmbeddedBitmapResources, FindsTheLow16BitsOfTheIdAndAnswersFalseForAMissingOne) {
    toolkit::SoftwareRaster image;
    // Only the low 16 bits, 0x0080 or 128, pick the entry, so this loads the 3-pixel-wide
    // background.
    EXPECT_TRUE(toolkit::loadBitmapResource(0x7FFF0080, image));
    EXPECT_EQ(image.width(), 3);
    EXPECT_TRUE(toolkit::loadBitmapResource(130, image));
    EXPECT_EQ(image.width(), 5);
    // 129 has no entry: the call answers false and empties the 5-wide handle loaded before.
    EXPECT_FALSE(toolkit::loadBitmapResource(129, image));
    EXPECT_TRUE(image.empty());

    // The sizes, from the headers alone.
    EXPECT_EQ(toolkit::bitmapResourceSize(0x7FFF0080), (toolkit::Size{3, 2}));
    EXPECT_EQ(toolkit::bitmapResourceSize(130), (toolkit::Size{5, 2}));
    // A missing id gives an empty Size, as a refused header does.
    EXPECT_EQ(toolkit::bitmapResourceSize(129), toolkit::Size{});
}

}  // namespace
