// Where the editor places its widgets, in window pixels: a column per
// parameter, the slider's track at the top and its read-out under it. The
// editor and the picture generator both use these, so the scale marks, captions
// and read-out frames drawn into the background line up with the widgets.
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/geometry.h"

namespace panel::layout {

// The sizes of the slider pictures the layout follows from. The editor passes
// the sizes of the pictures it loaded, so a missing picture (0 × 0) still gives
// a consistent layout; the generator draws the pictures at these sizes.
struct SliderPictureSizes {
    std::int32_t trackWidth = 16;
    std::int32_t trackHeight = 160;
    std::int32_t handleWidth = 14;
    std::int32_t handleHeight = 12;
};
inline constexpr SliderPictureSizes kSliderPictures{};

inline constexpr std::int32_t kSliderLeft = 18;   // also the gap between two tracks
inline constexpr std::int32_t kSliderTop = 10;    // handle top at value 1
inline constexpr std::int32_t kReadoutInset = 8;  // a read-out starts this far left of its slider
inline constexpr std::int32_t kReadoutWidth = 30;
inline constexpr std::int32_t kReadoutGap = 14;  // between the track's bottom and the read-out
inline constexpr std::int32_t kReadoutHeight = 14;
inline constexpr toolkit::Point kHandleOffset{1, 0};  // centres the handle on the track
inline constexpr std::int32_t kReadoutFont = 4;       // "Arial", 11 pixels
// The fonts the editor writes with: the generator draws their glyph tables
// at every drawn scale (other font ids are shown enlarged from 100 %).
inline constexpr std::array<std::int32_t, 1> kScaledFonts{kReadoutFont};

// From one column to the next.
constexpr std::int32_t columnStep(const SliderPictureSizes& sizes = kSliderPictures) {
    return sizes.trackWidth + kSliderLeft;
}

// The slider's track of parameter `index`.
constexpr toolkit::Rect sliderArea(std::int32_t index, const SliderPictureSizes& sizes = kSliderPictures) {
    const std::int32_t left = kSliderLeft + columnStep(sizes) * index;
    return {left, kSliderTop, left + sizes.trackWidth, kSliderTop + sizes.trackHeight};
}

// The handle's top row at value 1 and at value 0.
constexpr std::int32_t handleTopAtFull() { return kSliderTop; }
constexpr std::int32_t handleTopAtZero(const SliderPictureSizes& sizes = kSliderPictures) {
    return sizes.trackHeight + kSliderTop - sizes.handleHeight - 1;
}

// The read-out of parameter `index`; its outline is drawn on all four edges.
constexpr toolkit::Rect readoutArea(std::int32_t index, const SliderPictureSizes& sizes = kSliderPictures) {
    const std::int32_t left = kSliderLeft - kReadoutInset + columnStep(sizes) * index;
    const std::int32_t top = kSliderTop + sizes.trackHeight + kReadoutGap;
    return {left, top, left + kReadoutWidth, top + kReadoutHeight};
}

static_assert(columnStep() == 34);
static_assert(sliderArea(1) == toolkit::Rect{52, 10, 68, 170});
static_assert(handleTopAtZero() == 157);
static_assert(readoutArea(1) == toolkit::Rect{44, 184, 74, 198});

}  // namespace panel::layout
