/*
 * Builds an editor picture at a screen scale in one of three ways. unpackPicture checks a packed
 * header against the 100 % base and the scale, then fills the screen raster run by run. Predicted
 * runs copy the base pixel that layoutIndices maps each screen pixel to, and literal and repeated
 * runs read palette indexes or inline colours. enlargePicture uses the same mapping for every
 * pixel. reducePicture filters a larger drawn picture down in two passes: axisShares gives each
 * target row and column its weighted source pixels, addPixel sums the rows per source column while
 * leaving key pixels out, and pixelOf turns the weighted sums into a colour or the key.
 */
#include "toolkit/picture_scaling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "resources/drawn_scales.h"
#include "toolkit/little_endian.h"

namespace toolkit {
namespace {

namespace packed = resources::packed_picture;

using little_endian::pixelFromBgr;
using little_endian::readU16;

// For each screen column (or row) of `scale`, the layout column of the base
// that predicts it, kept inside the base.
std::vector<std::int32_t> layoutIndices(std::int32_t screenLength, std::int32_t layoutLength, Scale scale) {
    std::vector<std::int32_t> indices(static_cast<std::size_t>(screenLength));
    for (std::int32_t screen = 0; screen < screenLength; ++screen)
        indices[static_cast<std::size_t>(screen)] = std::clamp(scale.toLayout(screen), 0, layoutLength - 1);
    return indices;
}

// What one source pixel adds to a target pixel along one axis.
struct Share {
    std::int32_t source;
    // The fraction of the target pixel's width that this source pixel covers; the weights of one
    // target pixel sum to 1.
    float weight;
};

// For each target pixel along an axis, the source pixels under it and how
// much of each: target pixel t covers source [t * ratio, (t + 1) * ratio).
struct AxisShares {
    // All target pixels' shares stored back to back; target t owns shares[firstShare[t]] up to,
    // but not including, shares[firstShare[t + 1]].
    std::vector<Share> shares;
    std::vector<std::size_t> firstShare;  // one more entry than target pixels
};

// Ratio is source pixels per target pixel. With ratio 1.5, target 1 spans source 1.5 to 3.0, so
// source 1 covers 0.5 and source 2 covers 1.0 of its width 1.5, giving weights 1/3 and 2/3.
AxisShares axisShares(std::int32_t targetLength, std::int32_t sourceLength, double ratio) {
    AxisShares axis;
    axis.firstShare.reserve(static_cast<std::size_t>(targetLength) + 1);
    for (std::int32_t target = 0; target < targetLength; ++target) {
        axis.firstShare.push_back(axis.shares.size());
        // Both ends are cut at the source's end, so a last target pixel that reaches past it
        // averages only the source that exists.
        const double start = std::min(target * ratio, double(sourceLength));
        const double end = std::min((target + 1) * ratio, double(sourceLength));
        const double width = end - start;
        if (width <= 0.0) {
            // Past the source's end (rounding): repeat its last pixel.
            axis.shares.push_back({sourceLength - 1, 1.0f});
            continue;
        }
        // Starts at the source pixel holding start (truncation equals floor, as start is never
        // negative) and stops at the first pixel at or beyond end.
        for (auto source = static_cast<std::int32_t>(start); source < end; ++source) {
            const double covered = std::min(end, source + 1.0) - std::max(start, double(source));
            if (covered > 0.0) axis.shares.push_back({source, static_cast<float>(covered / width)});
        }
    }
    // The closing entry lets the last target pixel's range be read like the others.
    axis.firstShare.push_back(axis.shares.size());
    return axis;
}

// Red, green, blue weighted by what is not key, and the share not key.
using Sums = std::array<float, 4>;

// Key pixels add neither colour nor weight, so the fourth sum counts only the part of the area
// that is not key.
void addPixel(Sums& sums, std::uint32_t pixel, float weight) {
    if (pixel == colors::transparencyKey.pixel()) return;
    sums[0] += weight * float((pixel >> 16) & 0xFF);
    sums[1] += weight * float((pixel >> 8) & 0xFF);
    sums[2] += weight * float(pixel & 0xFF);
    sums[3] += weight;
}

std::uint32_t pixelOf(const Sums& sums) {
    constexpr std::uint32_t key = colors::transparencyKey.pixel();
    // The fourth sum is the non-key fraction of the target pixel's area, because row and column
    // weights each sum to 1; below one half the pixel is mostly key and stays transparent.
    if (sums[3] < 0.5f) return key;
    // Dividing by the non-key share averages only real colours: 60 % of channel value 200 and 40 %
    // key gives 0.6 × 200 / 0.6 = 200, not 120.
    const float scale = 1.0f / sums[3];
    // Averages of 0 .. 255, rounded: half up suffices for values never below 0.
    const auto channel = [&](std::size_t index) {
        // The clamp at 255 catches float rounding just above the top.
        return std::min(static_cast<std::uint32_t>(sums[index] * scale + 0.5f), 255u);
    };
    const std::uint32_t pixel = channel(0) << 16 | channel(1) << 8 | channel(2);
    return pixel == key ? key - 1 : pixel;  // an average of other colours never turns into the key
}

}  // namespace

bool unpackPicture(std::span<const unsigned char> bytes, const SoftwareRaster& base, Scale scale,
                   SoftwareRaster& picture) {
    // Cleared first so that every false return leaves picture empty; the result is moved in only
    // after every check has passed.
    picture = SoftwareRaster();
    // The header size is checked before any field is read, so the readU16 calls below stay inside
    // bytes.
    if (bytes.size() < packed::kHeaderSize || base.empty()) return false;
    if (!std::equal(packed::kMagic.begin(), packed::kMagic.end(), bytes.begin())) return false;
    const auto width = static_cast<std::int32_t>(readU16(bytes, 4));
    const auto height = static_cast<std::int32_t>(readU16(bytes, 6));
    const Size expected = scale.toScreen(Size{base.width(), base.height()});
    // Data for another size or scale of this base is refused rather than stretched.
    if (width != expected.width || height != expected.height || std::uint32_t{readU16(bytes, 8)} != std::uint32_t(scale.percent()))
        return false;
    const std::size_t paletteSize = readU16(bytes, 10);
    // Comparing against what is left after the header cannot wrap; each palette entry is 3 bytes
    // in blue, green, red order.
    if (paletteSize > packed::kMaxPalette || paletteSize * 3 > bytes.size() - packed::kHeaderSize) return false;
    // Entries past paletteSize stay zero and are never read, because takePixel refuses such
    // indexes.
    std::array<std::uint32_t, packed::kMaxPalette> palette{};
    for (std::size_t entry = 0; entry < paletteSize; ++entry)
        palette[entry] = pixelFromBgr(bytes.data() + packed::kHeaderSize + 3 * entry);

    const std::vector<std::int32_t> baseColumns = layoutIndices(width, base.width(), scale);
    const std::vector<std::int32_t> baseRows = layoutIndices(height, base.height(), scale);
    SoftwareRaster unpacked(width, height);
    const std::size_t total = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::uint32_t* pixels = unpacked.pixels();
    std::size_t done = 0;
    // Reading starts after the header and palette; at only moves forward.
    std::size_t at = packed::kHeaderSize + paletteSize * 3;
    // One pixel of a literal or repeated run; false past the data or the palette.
    const auto takePixel = [&](std::uint32_t& pixel) {
        if (at >= bytes.size()) return false;
        const unsigned char index = bytes[at++];
        // The own-colour marker is tested before the palette bound, so it always means three
        // inline bytes, whatever the palette's size.
        if (index != packed::kOwnColour) {
            if (index >= paletteSize) return false;
            pixel = palette[index];
            return true;
        }
        if (bytes.size() - at < 3) return false;
        pixel = pixelFromBgr(bytes.data() + at);
        at += 3;
        return true;
    };
    while (done < total) {
        const auto run = resources::takePackedRun(bytes, at, total - done);
        if (!run) return false;
        const std::size_t count = run->count;
        switch (run->kind) {
            case packed::predicted:
                // Row by row: the base row under this screen row, indexed per column.
                for (std::size_t pixel = done; pixel < done + count;) {
                    const std::size_t x = pixel % static_cast<std::size_t>(width);
                    // A run may cross row ends, so it is copied in stretches that stop at a row's
                    // end. With width 150, done 140 and count 20, columns 140 to 149 come from row
                    // 0's base row, then columns 0 to 9 from row 1's.
                    const std::size_t span = std::min(done + count - pixel, static_cast<std::size_t>(width) - x);
                    const std::uint32_t* baseRow = base.row(baseRows[pixel / static_cast<std::size_t>(width)]);
                    for (std::size_t column = x; column < x + span; ++column) pixels[pixel++] = baseRow[baseColumns[column]];
                }
                break;
            case packed::literal:
                for (std::size_t pixel = done; pixel < done + count; ++pixel)
                    if (!takePixel(pixels[pixel])) return false;
                break;
            case packed::repeat: {
                std::uint32_t repeated = 0;
                if (!takePixel(repeated)) return false;
                // A single pixel, read once, fills the whole run.
                std::fill(pixels + done, pixels + done + count, repeated);
                break;
            }
            default: return false;
        }
        done += count;
    }
    // Leftover bytes after the last pixel mean the data is not exactly this picture, so it is
    // refused.
    if (at != bytes.size()) return false;
    picture = std::move(unpacked);
    return true;
}

// Nearest neighbour: each screen pixel takes the base pixel that its clamped layout position falls
// on. Columns are mapped once for the whole picture, rows once per line.
SoftwareRaster enlargePicture(const SoftwareRaster& base, Scale scale) {
    const Size size = scale.toScreen(Size{base.width(), base.height()});
    SoftwareRaster picture(size.width, size.height);
    // Nothing is read from an empty base, as the clamps below would have no valid range.
    if (base.empty()) return picture;
    const std::vector<std::int32_t> baseColumns = layoutIndices(size.width, base.width(), scale);
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint32_t* from = base.row(std::clamp(scale.toLayout(y), 0, base.height() - 1));
        std::uint32_t* into = picture.row(y);
        for (std::int32_t x = 0; x < size.width; ++x) into[x] = from[baseColumns[static_cast<std::size_t>(x)]];
    }
    return picture;
}

// The target size comes from the layout size, not from the source, so every scale rounds the same
// layout. Ratio is source pixels per target pixel: with factors 2.0 and 1.5 it is about 1.33.
SoftwareRaster reducePicture(const SoftwareRaster& source, Size layoutSize, Scale from, Scale to) {
    const Size size = to.toScreen(layoutSize);
    SoftwareRaster picture(size.width, size.height);
    if (source.empty() || picture.empty()) return picture;
    const double ratio = from.factor() / to.factor();
    const AxisShares columns = axisShares(size.width, source.width(), ratio);
    const AxisShares rows = axisShares(size.height, source.height(), ratio);
    // Row by row: the source rows under a target row summed per source
    // column, then the columns under each target pixel.
    std::vector<Sums> rowSums(static_cast<std::size_t>(source.width()));
    for (std::int32_t y = 0; y < size.height; ++y) {
        // Column sums restart for every target row.
        std::fill(rowSums.begin(), rowSums.end(), Sums{});
        for (std::size_t share = rows.firstShare[static_cast<std::size_t>(y)];
             share < rows.firstShare[static_cast<std::size_t>(y) + 1]; ++share) {
            const std::uint32_t* line = source.row(rows.shares[share].source);
            for (std::int32_t x = 0; x < source.width(); ++x)
                addPixel(rowSums[static_cast<std::size_t>(x)], line[x], rows.shares[share].weight);
        }
        std::uint32_t* into = picture.row(y);
        // Each target pixel weights the column sums under it. The fourth entry is weighted like
        // the colours, so the non-key share carries through both passes.
        for (std::int32_t x = 0; x < size.width; ++x) {
            Sums sums{};
            for (std::size_t share = columns.firstShare[static_cast<std::size_t>(x)];
                 share < columns.firstShare[static_cast<std::size_t>(x) + 1]; ++share) {
                const Sums& column = rowSums[static_cast<std::size_t>(columns.shares[share].source)];
                for (std::size_t channel = 0; channel < 4; ++channel)
                    sums[channel] += columns.shares[share].weight * column[channel];
            }
            into[x] = pixelOf(sums);
        }
    }
    return picture;
}

}  // namespace toolkit
