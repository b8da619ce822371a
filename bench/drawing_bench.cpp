// Cost of drawing a whole editor: the largest picture (321 × 271 layout
// pixels, nine parameters) painted the way the panel paints it — background
// copy, nine sliders composed in an offscreen buffer with a transparent
// handle, nine read-outs with their text — at 100 %, 150 %, 200 % and 300 %.
// The goal is well under a millisecond at 200 %.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "panel/panel_layout.h"
#include "tests/toolkit/stand_in_resources.h"
#include "toolkit/editor_window.h"
#include "toolkit/offscreen_buffer.h"
#include "toolkit/paint_context.h"
#include "toolkit/resource_bitmap.h"

namespace {

using namespace toolkit;
namespace layout = panel::layout;

constexpr std::int32_t kWidth = 321;
constexpr std::int32_t kHeight = 271;
constexpr int kParameters = 9;
constexpr std::int32_t kHandleWidth = layout::kSliderPictures.handleWidth;
constexpr std::int32_t kHandleHeight = layout::kSliderPictures.handleHeight;
constexpr std::int32_t kTrackRange = layout::handleTopAtZero() - layout::handleTopAtFull();

// Pictures of the real sizes with some detail; the handle has white corners
// so that the transparent copy has pixels to skip.
struct Pictures {
    ResourceBitmap* background;
    ResourceBitmap* track;
    ResourceBitmap* handle;

    explicit Pictures(Scale scale) {
        SoftwareRaster backdrop(kWidth, kHeight);
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x)
                backdrop.setPixel(x, y, static_cast<std::uint32_t>((x * 0x010203) ^ (y * 0x030201)));
        SoftwareRaster body(layout::kSliderPictures.trackWidth, layout::kSliderPictures.trackHeight,
                            Color{30, 30, 34, 0});
        body.fill({7, 4, 9, 156}, Color{90, 90, 96, 0});
        SoftwareRaster grip(kHandleWidth, kHandleHeight, Color{160, 160, 168, 0});
        for (const auto [x, y] : std::array<std::array<std::int32_t, 2>, 4>{
                 {{0, 0}, {kHandleWidth - 1, 0}, {0, kHandleHeight - 1},
                  {kHandleWidth - 1, kHandleHeight - 1}}})
            grip.setPixel(x, y, colors::transparencyKey.pixel());
        toolkit_stand_ins::registerPicture(128, backdrop);
        toolkit_stand_ins::registerPicture(129, body);
        toolkit_stand_ins::registerPicture(130, grip);
        background = ResourceBitmap::shared(128, scale);
        track = ResourceBitmap::shared(129, scale);
        handle = ResourceBitmap::shared(130, scale);
    }
    ~Pictures() {
        background->release();
        track->release();
        handle->release();
        toolkit_stand_ins::clearPictures();
    }
};

// What the panel's window gives its drawing at `scale`: the mapping and the fonts.
struct Drawing {
    explicit Drawing(Scale scale) : owner(Rect(0, 0, kWidth, kHeight), nullptr, nullptr, scale), pictures(scale) {
        const Size size = scale.toScreen(Size{kWidth, kHeight});
        picture = SoftwareRaster(size.width, size.height);
    }
    PaintContext window() { return PaintContext(picture, nullptr, &owner, ScreenMapping(owner.scale()), &owner.fonts()); }

    EditorWindow owner;  // no window of its own: only the scale and fonts
    Pictures pictures;
    SoftwareRaster picture;
};

void drawSlider(PaintContext& window, Pictures& pictures, int index, float value) {
    const Rect size = layout::sliderArea(index);
    OffscreenBuffer buffer(window.owner(), size.width(), size.height(), colors::black, Point{size.left, size.top});
    pictures.track->draw(buffer, {0, 0, size.width(), size.height()}, {0, 0});
    const auto top = static_cast<std::int32_t>((1.0f - value) * static_cast<float>(kTrackRange));
    const Point handle{layout::kHandleOffset.h, top + layout::kHandleOffset.v};
    pictures.handle->drawTransparent(
        buffer, {handle.h, handle.v, handle.h + kHandleWidth, handle.v + kHandleHeight}, {0, 0});
    buffer.blitTo(window, size, {0, 0});
}

void drawReadout(PaintContext& window, int index, float value) {
    const Rect size = layout::readoutArea(index);
    char text[16];
    std::snprintf(text, sizeof text, "%2.2f", static_cast<double>(value));
    window.setFillColor(colors::black);
    window.fillInterior(size);
    window.setStrokeColor(colors::blue);
    window.strokeRect(size);
    window.selectFont(layout::kReadoutFont, 0);
    window.setTextColor(colors::white);
    window.drawText(text, size, false, 1);
}

float valueOf(int index) { return static_cast<float>(index) / (kParameters - 1); }

// The argument is the scale in percent.
void BM_FullRepaint(benchmark::State& state) {
    Drawing drawing{Scale(static_cast<std::int32_t>(state.range(0)))};
    for (auto _ : state) {
        PaintContext window = drawing.window();
        drawing.pictures.background->draw(window, {0, 0, kWidth, kHeight}, {0, 0});
        for (int i = 0; i < kParameters; ++i) drawSlider(window, drawing.pictures, i, valueOf(i));
        for (int i = 0; i < kParameters; ++i) drawReadout(window, i, valueOf(i));
        benchmark::DoNotOptimize(drawing.picture.pixels());
    }
}
BENCHMARK(BM_FullRepaint)->Arg(100)->Arg(150)->Arg(200)->Arg(300)->Unit(benchmark::kMicrosecond);

// The two widget draws alone, as an idle refresh of one changed value makes them.
void BM_OneSlider(benchmark::State& state) {
    Drawing drawing{Scale(static_cast<std::int32_t>(state.range(0)))};
    for (auto _ : state) {
        PaintContext window = drawing.window();
        drawSlider(window, drawing.pictures, 4, 0.5f);
        benchmark::DoNotOptimize(drawing.picture.pixels());
    }
}
BENCHMARK(BM_OneSlider)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_OneReadout(benchmark::State& state) {
    Drawing drawing{Scale(static_cast<std::int32_t>(state.range(0)))};
    for (auto _ : state) {
        PaintContext window = drawing.window();
        drawReadout(window, 4, 0.5f);
        benchmark::DoNotOptimize(drawing.picture.pixels());
    }
}
BENCHMARK(BM_OneReadout)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
