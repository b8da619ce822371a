/*
 * Turns drawn pictures into bytes and files: uncompressed BMP at 24 or 8 bits, a packed form that
 * stores a larger-scale picture as runs against its 100 % base, and PNG previews through libpng.
 * Both BMP encoders build a zeroed skeleton with filled headers and then write rows bottom-up into
 * it. packPicture first marks each screen pixel as predicted or not, then splits the pixels into
 * runs, then picks a palette from the colours the runs actually write, and only then emits bytes.
 */
#include "resources/generator/image_files.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>

#include "resources/bmp_format.h"
#include "resources/drawn_scales.h"

namespace generator {
namespace {

namespace bmp = resources::bmp;

// Screen resolution for the header: 72 dots per inch in dots per metre.
constexpr std::uint32_t kDotsPerMetre = 2835;

// Little-endian, low byte first: 0x1234 is written as 0x34, 0x12; putU32 writes the low half and
// then the high half.
void putU16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<unsigned char>(value);
    bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}

void putU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    putU16(bytes, at, value & 0xFFFF);
    putU16(bytes, at + 2, value >> 16);
}

// Headers and zeroed pixel rows; the caller fills palette and rows.
Bytes bmpSkeleton(const Image& image, std::uint16_t bits, std::uint32_t paletteEntries) {
    // Pixel data begins after both headers and the palette; the buffer is zero-filled, so row
    // padding and unfilled palette bytes stay zero.
    const std::size_t stride = bmp::rowStride(static_cast<std::size_t>(image.screenWidth()), bits);
    const std::size_t pixelsAt =
        bmp::kFileHeaderSize + bmp::kInfoHeaderSize + paletteEntries * bmp::kPaletteEntrySize;
    const std::size_t imageBytes = stride * static_cast<std::size_t>(image.screenHeight());
    Bytes bytes(pixelsAt + imageBytes, 0);
    putU16(bytes, 0, bmp::kSignature);
    putU32(bytes, bmp::kFileSizeField, static_cast<std::uint32_t>(bytes.size()));
    putU32(bytes, bmp::kPixelOffsetField, static_cast<std::uint32_t>(pixelsAt));
    putU32(bytes, bmp::kInfoSizeField, bmp::kInfoHeaderSize);
    putU32(bytes, bmp::kWidthField, static_cast<std::uint32_t>(image.screenWidth()));
    putU32(bytes, bmp::kHeightField, static_cast<std::uint32_t>(image.screenHeight()));  // bottom-up
    putU16(bytes, bmp::kPlanesField, 1);
    putU16(bytes, bmp::kBitsField, bits);
    putU32(bytes, bmp::kCompressionField, bmp::kUncompressed);
    putU32(bytes, bmp::kImageSizeField, static_cast<std::uint32_t>(imageBytes));
    putU32(bytes, bmp::kHorizontalResolutionField, kDotsPerMetre);
    putU32(bytes, bmp::kVerticalResolutionField, kDotsPerMetre);
    putU32(bytes, bmp::kColorsUsedField, paletteEntries);
    putU32(bytes, bmp::kColorsImportantField, 0);  // every palette entry matters
    return bytes;
}

// Offset of the first byte of picture row `y` (top to bottom) in a bottom-up file.
std::size_t storedRowAt(const Image& image, const Bytes& bytes, std::size_t stride, int y) {
    // The pixel rows fill the end of the buffer, so their start follows from its size; with height
    // 3, picture row 0 is the third row stored.
    const std::size_t pixelsAt = bytes.size() - stride * static_cast<std::size_t>(image.screenHeight());
    return pixelsAt + static_cast<std::size_t>(image.screenHeight() - 1 - y) * stride;
}

}  // namespace

// Pixels go in blue, green, red order; padding after each row keeps the skeleton's zeros.
Bytes encodeBmp24(const Image& image) {
    Bytes bytes = bmpSkeleton(image, 24, 0);
    const std::size_t stride = bmp::rowStride(static_cast<std::size_t>(image.screenWidth()), 24);
    for (int y = 0; y < image.screenHeight(); ++y) {
        std::size_t at = storedRowAt(image, bytes, stride, y);
        for (int x = 0; x < image.screenWidth(); ++x, at += 3) {
            const Rgb color = image.atScreen(x, y);
            bytes[at] = color.blue;
            bytes[at + 1] = color.green;
            bytes[at + 2] = color.red;
        }
    }
    return bytes;
}

Bytes encodeBmp8(const Image& image) {
    // palette.size() is read before the insertion, so entries are numbered in order of first
    // appearance in scan order, and a colour already present keeps its number.
    std::map<std::tuple<int, int, int>, std::uint8_t> palette;
    for (int y = 0; y < image.screenHeight(); ++y) {
        for (int x = 0; x < image.screenWidth(); ++x) {
            const Rgb color = image.atScreen(x, y);
            palette.try_emplace({color.red, color.green, color.blue},
                                static_cast<std::uint8_t>(palette.size()));
            // Checked after each insertion, so the throw comes as soon as the count passes
            // kMaxPaletteEntries, before any byte is written.
            if (palette.size() > bmp::kMaxPaletteEntries)
                throw std::runtime_error("a palette picture has more than 256 colours");
        }
    }
    Bytes bytes = bmpSkeleton(image, 8, static_cast<std::uint32_t>(palette.size()));
    // The map iterates in colour order, but each entry is written at the slot of its own number,
    // in blue, green, red order.
    for (const auto& [color, entry] : palette) {
        const std::size_t at = bmp::kFileHeaderSize + bmp::kInfoHeaderSize +
                               std::size_t{entry} * bmp::kPaletteEntrySize;
        bytes[at] = static_cast<unsigned char>(std::get<2>(color));
        bytes[at + 1] = static_cast<unsigned char>(std::get<1>(color));
        bytes[at + 2] = static_cast<unsigned char>(std::get<0>(color));
    }
    const std::size_t stride = bmp::rowStride(static_cast<std::size_t>(image.screenWidth()), 8);
    for (int y = 0; y < image.screenHeight(); ++y) {
        const std::size_t at = storedRowAt(image, bytes, stride, y);
        for (int x = 0; x < image.screenWidth(); ++x) {
            const Rgb color = image.atScreen(x, y);
            bytes[at + static_cast<std::size_t>(x)] =
                palette.at({color.red, color.green, color.blue});
        }
    }
    return bytes;
}

// The base must have the same layout size and be drawn at 100 %, and each screen dimension must
// fit the two header bytes it is written into.
Bytes packPicture(const Image& picture, const Image& base) {
    namespace packed = resources::packed_picture;
    const Scale scale = picture.scale();
    if (base.width() != picture.width() || base.height() != picture.height() || base.scale() != Scale())
        throw std::runtime_error("a packed picture needs its own picture at 100 % as the base");
    if (picture.screenWidth() > 0xFFFF || picture.screenHeight() > 0xFFFF)
        throw std::runtime_error("a picture too large to pack");
    // The pixels in order, each with whether the base's pixel predicts it.
    using Colour = std::tuple<int, int, int>;
    std::vector<Colour> shown;
    std::vector<bool> predicted;
    for (int y = 0; y < picture.screenHeight(); ++y) {
        for (int x = 0; x < picture.screenWidth(); ++x) {
            const Rgb pixel = picture.atScreen(x, y);
            // The guess is the base pixel that this screen pixel covers; a pixel is predicted only
            // when all three channels match it exactly.
            const Rgb guess = base.atScreen(scale.toLayout(x), scale.toLayout(y));
            shown.emplace_back(pixel.red, pixel.green, pixel.blue);
            predicted.push_back(pixel.red == guess.red && pixel.green == guess.green && pixel.blue == guess.blue);
        }
    }
    // How many unpredicted pixels from `at` on repeat the pixel at `at`.
    const auto repeats = [&](std::size_t at) {
        std::size_t end = at + 1;
        while (end < shown.size() && !predicted[end] && shown[end] == shown[at]) ++end;
        return end - at;
    };
    constexpr std::size_t kShortestRepeat = 3;
    struct Run {
        packed::Kind kind;
        std::size_t start;
        std::size_t count;
    };
    std::vector<Run> runs;
    std::map<Colour, std::size_t> uses;  // of each colour the runs spell out
    // Splits the pixels into runs: a predicted stretch as long as it goes; else a repeat when at
    // least three equal unpredicted pixels follow; else a literal that stops at a predicted pixel
    // or where a repeat of three could start. With A A B B B unpredicted: repeats(0) is 2, so a
    // literal starts, and it stops at index 2, where repeats is 3, giving literal A A and then
    // repeat B × 3.
    for (std::size_t at = 0; at < shown.size();) {
        std::size_t end = at + 1;
        if (predicted[at]) {
            while (end < shown.size() && predicted[end]) ++end;
            runs.push_back({packed::predicted, at, end - at});
        } else if (const std::size_t count = repeats(at); count >= kShortestRepeat) {
            end = at + count;
            runs.push_back({packed::repeat, at, count});
            // A repeat writes its colour once, so it counts one use; a literal counts each pixel,
            // matching the bytes emitted later.
            ++uses[shown[at]];
        } else {
            while (end < shown.size() && !predicted[end] && repeats(end) < kShortestRepeat) ++end;
            runs.push_back({packed::literal, at, end - at});
            for (std::size_t pixel = at; pixel < end; ++pixel) ++uses[shown[pixel]];
        }
        at = end;
    }
    // The most used colours get a palette entry.
    std::vector<std::pair<std::size_t, Colour>> byUse;
    for (const auto& [colour, count] : uses) byUse.emplace_back(count, colour);
    // The stable sort keeps equally used colours in map order, so the output is the same on every
    // run; the most used colour gets entry 0.
    std::stable_sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    byUse.resize(std::min(byUse.size(), packed::kMaxPalette));
    std::map<Colour, unsigned char> palette;
    for (const auto& [count, colour] : byUse) palette.emplace(colour, static_cast<unsigned char>(palette.size()));

    // Header: the magic, then width, height, scale percent and palette size as two bytes each, low
    // byte first, then the palette.
    Bytes bytes(packed::kMagic.begin(), packed::kMagic.end());
    for (const auto field : {std::size_t(picture.screenWidth()), std::size_t(picture.screenHeight()),
                             std::size_t(scale.percent()), byUse.size()}) {
        bytes.push_back(static_cast<unsigned char>(field));
        bytes.push_back(static_cast<unsigned char>(field >> 8));
    }
    const auto putColour = [&](const Colour& colour) {
        bytes.push_back(static_cast<unsigned char>(std::get<2>(colour)));
        bytes.push_back(static_cast<unsigned char>(std::get<1>(colour)));
        bytes.push_back(static_cast<unsigned char>(std::get<0>(colour)));
    };
    for (const auto& [count, colour] : byUse) putColour(colour);
    // A pixel whose colour is in the palette costs one byte; any other pixel costs the kOwnColour
    // marker plus three colour bytes.
    const auto putPixel = [&](std::size_t at) {
        if (const auto entry = palette.find(shown[at]); entry != palette.end()) {
            bytes.push_back(entry->second);
            return;
        }
        bytes.push_back(packed::kOwnColour);
        putColour(shown[at]);
    };
    for (const Run& run : runs) {
        // The run's count is shifted up two bits with its kind ORed in below; predicted runs carry
        // no pixel bytes, because the reader takes them from the base.
        resources::putPackedNumber(bytes, static_cast<std::uint32_t>(run.count << 2 | run.kind));
        if (run.kind == packed::repeat) putPixel(run.start);
        if (run.kind == packed::literal)
            for (std::size_t pixel = run.start; pixel < run.start + run.count; ++pixel) putPixel(pixel);
    }
    return bytes;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    // trunc replaces any earlier file; a failed open leaves the stream failed, so the flush check
    // below reports it along with write errors.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

void writePng(const std::string& path, const Image& image) {
    // The unique_ptr closes the file on every exit, including the throws below.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                               &std::fclose);
    if (!file) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("cannot start libpng");
    }
    std::vector<png_byte> row(static_cast<std::size_t>(image.screenWidth()) * 3);
    // libpng reports errors by jumping back here; nothing below owns memory
    // that the jump would skip.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot encode " + path);
    }
    png_init_io(png, file.get());
    // Eight bits per channel RGB without alpha and without interlacing, matching the three bytes
    // per pixel that each row is packed with.
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.screenWidth()),
                 static_cast<png_uint_32>(image.screenHeight()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.screenHeight(); ++y) {
        for (int x = 0; x < image.screenWidth(); ++x) {
            const Rgb color = image.atScreen(x, y);
            const std::size_t at = static_cast<std::size_t>(x) * 3;
            row[at] = color.red;
            row[at + 1] = color.green;
            row[at + 2] = color.blue;
        }
        png_write_row(png, row.data());
    }
    // Finishes the stream before the structures are freed; the file itself is closed when `file`
    // goes out of scope.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

}  // namespace generator
