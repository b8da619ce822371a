/*
 * Builds the glyph tables that FontCache hands out at scales other than 100 %. font() folds the id
 * into range and returns the embedded table at 100 %; at any other scale it makes the font once
 * into its slot in `made` and falls back to the embedded table when making fails. make() unpacks
 * the table drawn at a larger scale when packedFont gives one, and returns it as it is when that
 * scale is the one wanted. Otherwise it resamples every glyph of that table, or of the 100 %
 * table, by averaging the areas. A made font owns its glyph and coverage vectors, and its
 * EmbeddedFont points into them.
 */
#include "toolkit/font_cache.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>

#include "resources/drawn_scales.h"

namespace toolkit {
namespace {

// The coverage of a packed table, exactly `size` bytes; false for data that
// does not unpack to that.
bool unpackCoverage(std::span<const unsigned char> packed, std::size_t size, std::vector<std::uint8_t>& coverage) {
    namespace runs = resources::packed_coverage;
    // The vector starts zero-filled, so empty runs only advance `done`.
    coverage.assign(size, 0);
    std::size_t done = 0;
    std::size_t at = 0;
    while (done < size) {
        // Each run is asked for no more than the bytes still missing; a null run fails the whole
        // table.
        const auto run = resources::takePackedRun(packed, at, size - done);
        if (!run) return false;
        const std::size_t count = run->count;
        switch (run->kind) {
            case runs::empty: break;
            case runs::full: std::fill_n(coverage.begin() + static_cast<std::ptrdiff_t>(done), count, 255); break;
            case runs::literal:
                // Literal bytes follow their run in `packed`, so their count is checked against
                // what is left before copying.
                if (count > packed.size() - at) return false;
                std::copy_n(packed.begin() + static_cast<std::ptrdiff_t>(at), count,
                            coverage.begin() + static_cast<std::ptrdiff_t>(done));
                at += count;
                break;
            default: return false;
        }
        done += count;
    }
    return true;
}

// How much of source pixels [first, first + 1) lies in [start, end).
double overlap(std::int64_t first, double start, double end) {
    // Example: first 2, start 1.5, end 2.25 gives min(2.25, 3) - max(1.5, 2) = 0.25.
    const auto from = static_cast<double>(first);
    return std::max(0.0, std::min(end, from + 1.0) - std::max(start, from));
}

}  // namespace

const EmbeddedFont& FontCache::font(std::int32_t id) {
    const std::int32_t shown = id >= 0 && id < kFontCount ? id : 0;
    // At 100 % no slot is used and nothing is made.
    if (fontScale == Scale()) return embeddedFont(shown);
    auto& slot = made[static_cast<std::size_t>(shown)];
    if (slot == nullptr) {
        try {
            slot.reset(make(shown));
        } catch (const std::bad_alloc&) {
            // The slot stays null, so the next call tries again; a failed make() (bad packed data)
            // also leaves it null.
            slot.reset();
        }
    }
    return slot != nullptr ? slot->font : embeddedFont(shown);
}

FontCache::MadeFont* FontCache::make(std::int32_t id) const {
    // The table to start from: drawn at this scale, else at the next larger
    // drawn one, else the 100 % table.
    const std::int32_t drawn = resources::drawnScaleFor(fontScale.percent());
    const PackedFont* packed = packedFont(id, drawn);
    auto unpacked = std::make_unique<MadeFont>();
    if (packed != nullptr) {
        if (!unpackCoverage({packed->packed, packed->packedSize}, packed->unpackedSize, unpacked->coverage)) return nullptr;
        unpacked->font = packed->font;
        // The packed font's coverage pointer is null, so it is pointed at this font's own unpacked
        // bytes.
        unpacked->font.coverage = unpacked->coverage.data();
        if (drawn == fontScale.percent()) return unpacked.release();
    }
    const EmbeddedFont& source = packed != nullptr ? unpacked->font : embeddedFont(id);
    const std::int32_t sourcePercent = packed != nullptr ? drawn : 100;

    // Every glyph resampled: each pixel of the result is the average of the
    // source area under it (ratio source pixels a side).
    const double ratio = double(sourcePercent) / fontScale.percent();
    // Example: 100 % to 200 % gives ratio 0.5 (enlarging), and a 200 % table used for 150 % gives
    // about 1.33 (reducing).
    auto result = std::make_unique<MadeFont>();
    result->glyphs.reserve(kGlyphCount);
    for (int index = 0; index < kGlyphCount; ++index) {
        const GlyphImage& glyph = source.glyphs[index];
        const std::uint8_t* sourceCoverage = source.coverage + glyph.offset;
        // Edges relative to the pen and the baseline (down is positive).
        const auto left = static_cast<std::int64_t>(std::floor(glyph.left / ratio));
        const auto right = static_cast<std::int64_t>(std::ceil((glyph.left + glyph.width) / ratio));
        const auto top = static_cast<std::int64_t>(std::floor(-glyph.top / ratio));
        const auto bottom = static_cast<std::int64_t>(std::ceil((glyph.height - glyph.top) / ratio));
        // Forced to 0 because floor and ceil can leave one column or row between the edges even
        // when there are no pixels.
        const bool empty = glyph.width == 0 || glyph.height == 0;
        GlyphImage image{};
        image.left = static_cast<std::int16_t>(left);
        image.top = static_cast<std::int16_t>(-top);
        image.width = static_cast<std::uint16_t>(empty ? 0 : right - left);
        image.height = static_cast<std::uint16_t>(empty ? 0 : bottom - top);
        image.advance = static_cast<std::int16_t>(std::lround(glyph.advance / ratio));
        // Glyphs are appended in index order, so each offset is the coverage size so far.
        image.offset = static_cast<std::uint32_t>(result->coverage.size());
        for (std::int64_t y = top; y < top + image.height; ++y) {
            for (std::int64_t x = left; x < left + image.width; ++x) {
                // The target pixel's area in source pixels, relative to the glyph's own box.
                const auto column = static_cast<double>(x), row = static_cast<double>(y);
                // Target columns count from the pen and target rows count downwards from the
                // baseline, while the source rows count down from the glyph's top.
                const double x0 = column * ratio - glyph.left, x1 = (column + 1) * ratio - glyph.left;
                const double y0 = row * ratio + glyph.top, y1 = (row + 1) * ratio + glyph.top;
                double sum = 0.0;
                // Clipped to the source glyph's box, since source pixels outside it have no
                // coverage.
                for (auto sy = std::max<std::int64_t>(0, std::int64_t(std::floor(y0)));
                     sy < std::min<std::int64_t>(glyph.height, std::int64_t(std::ceil(y1))); ++sy) {
                    const double rowShare = overlap(sy, y0, y1);
                    for (auto sx = std::max<std::int64_t>(0, std::int64_t(std::floor(x0)));
                         sx < std::min<std::int64_t>(glyph.width, std::int64_t(std::ceil(x1))); ++sx)
                        sum += rowShare * overlap(sx, x0, x1) * sourceCoverage[sy * glyph.width + sx];
                }
                // Dividing by ratio² turns the sum into an average: at ratio 0.5, a quarter of a
                // 255 pixel sums to 63.75, which becomes 255.
                result->coverage.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(sum / (ratio * ratio)), 0L, 255L)));
            }
        }
        if (image.height > 0) {
            // Ascent and descent start at 0 and become the largest of the glyphs that are not
            // empty.
            result->font.ascent = std::max<std::int16_t>(result->font.ascent, image.top);
            result->font.descent = std::max<std::int16_t>(result->font.descent, static_cast<std::int16_t>(image.height - image.top));
        }
        result->glyphs.push_back(image);
    }
    // Scaled from the 100 % table's size, whichever table the glyphs came from.
    result->font.pixelSize = static_cast<std::int32_t>(std::lround(embeddedFont(id).pixelSize * fontScale.factor()));
    // The pointers are set only after the last push_back, because a growing vector can move its
    // data.
    result->font.glyphs = result->glyphs.data();
    result->font.coverage = result->coverage.data();
    return result.release();
}

}  // namespace toolkit
