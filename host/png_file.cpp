/*
 * Converts between RgbPicture and PNG files through libpng. writePng checks the picture, opens the
 * file and lets encode split each 0x00RRGGBB pixel into three row bytes. readPng lets decode
 * expand any input to 8-bit RGB or RGBA, then packs the first three bytes of each pixel back. Each
 * helper sets its own setjmp point, so a libpng error lands there, frees the libpng structs and
 * answers false, while the caller still closes the file.
 */
#include "host/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

// libpng reports errors by longjmp; the frames it jumps over hold only plain
// pointers, and everything with a destructor lives in the callers.
bool encode(std::FILE* file, const RgbPicture& picture, std::uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp answers 0 now and nonzero when a later libpng call fails and jumps back here, sending
    // either failure into the same cleanup.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const std::uint32_t pixel = picture.at(x, y);
            // A pixel 0x00123456 becomes the bytes 0x12, 0x34, 0x56; the top byte is dropped.
            row[3 * x] = static_cast<std::uint8_t>(pixel >> 16);
            row[3 * x + 1] = static_cast<std::uint8_t>(pixel >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(pixel);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool decode(std::FILE* file, png_uint_32 maxSide, std::vector<std::uint8_t>& storage, png_uint_32& width,
            png_uint_32& height, int& channels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // These transforms turn palette, low-depth and grey input into 8-bit RGB, with any alpha kept
    // as a fourth channel; png_read_update_info makes the info report the transformed layout,
    // which the check below relies on.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    channels = png_get_channels(png, info);
    // At the 16384 limit a four-channel picture needs 16384 × 16384 × 4 bytes, 1 GiB, before
    // allocation.
    if (width == 0 || height == 0 || width > maxSide || height > maxSide || (channels != 3 && channels != 4)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    storage.resize(static_cast<std::size_t>(width) * height * static_cast<std::size_t>(channels));
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, storage.data() + static_cast<std::size_t>(y) * width * static_cast<std::size_t>(channels),
                     nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool writePng(const std::string& path, const RgbPicture& picture, std::string& error) {
    // The pixel count must equal width × height, so at() in encode stays inside the vector.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
        error = "no picture to write";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    // One row buffer of width × 3 bytes is reused for every row.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * 3);
    const bool encoded = encode(file, picture, row.data());
    // fclose can fail while flushing buffered bytes, so it counts as a write failure too; either
    // failure removes the file.
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed) {
        std::remove(path.c_str());
        error = "cannot write '" + path + "' as PNG";
        return false;
    }
    return true;
}

bool readPng(const std::string& path, RgbPicture& picture, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    constexpr png_uint_32 kMaxSide = 16384;
    std::vector<std::uint8_t> storage;
    png_uint_32 width = 0, height = 0;
    int channels = 0;
    const bool decoded = decode(file, kMaxSide, storage, width, height, channels);
    std::fclose(file);
    if (!decoded) {
        error = "'" + path + "' is not a PNG picture this host reads";
        return false;
    }
    picture.width = static_cast<std::int32_t>(width);
    picture.height = static_cast<std::int32_t>(height);
    picture.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        // Stepping by channels skips the alpha byte: RGBA bytes 0x12 0x34 0x56 0xFF give
        // 0x00123456.
        const std::uint8_t* p = storage.data() + i * static_cast<std::size_t>(channels);
        picture.pixels[i] = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    }
    return true;
}

}  // namespace host
