// Cost of the editor panel on the host's interface thread: a full repaint of
// the largest editor (321 × 271 layout pixels, nine parameters), an idle with
// nothing changed (should cost microseconds and show nothing), and an idle
// after the host changed one parameter; each at 100 % and 200 %. Pictures
// stand in for a plug-in's; the glyphs are the real tables.
#include <benchmark/benchmark.h>

#include "panel/editor_panel.h"
#include "tests/toolkit/stand_in_resources.h"
#include "tests/toolkit/storing_effect.h"
#include "toolkit/platform/scripted_window.h"

namespace {

using toolkit::Color;
using toolkit::SoftwareRaster;

vst2::IntPtr VST2_CALLBACK quietHost(AEffect*, std::int32_t opcode, std::int32_t, vst2::IntPtr, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// An open, painted nine-parameter editor.
struct OpenEditor {
    testing_support::StoringEffect<9> effect{quietHost};
    panel::EditorPanel* panel;
    toolkit::scripted::ScriptedWindow* window;
    int hostWindow = 0;

    explicit OpenEditor(benchmark::State& state) {
        SoftwareRaster handle(14, 12, Color{200, 200, 205, 0});
        handle.setPixel(0, 0, 0xFFFFFF);  // a corner to leave out in the transparent copy
        toolkit_stand_ins::registerPicture(128, SoftwareRaster(321, 271, Color{24, 28, 34, 0}));
        toolkit_stand_ins::registerPicture(129, SoftwareRaster(16, 160, Color{60, 60, 64, 0}));
        toolkit_stand_ins::registerPicture(130, handle);
        panel = new panel::EditorPanel(effect);  // the effect owns it
        panel->setScaleFactor(static_cast<float>(state.range(0)) / 100.0f);
        panel->open(&hostWindow);
        window = toolkit::scripted::newestWindow();
        window->paint();
        panel->idle();
    }
};

// The argument of each is the scale in percent.
void fullRepaint(benchmark::State& state) {
    OpenEditor editor(state);
    for (auto _ : state) editor.window->paint();
}
BENCHMARK(fullRepaint)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

void idleWithNothingChanged(benchmark::State& state) {
    OpenEditor editor(state);
    const int shown = editor.window->showCount();
    for (auto _ : state) editor.panel->idle();
    if (editor.window->showCount() != shown) state.SkipWithError("an idle with nothing changed drew");
}
BENCHMARK(idleWithNothingChanged)->Arg(100)->Arg(200);

void idleAfterOneParameterChanged(benchmark::State& state) {
    OpenEditor editor(state);
    float value = 0.0f;
    for (auto _ : state) {
        value = value < 0.9f ? value + 0.05f : 0.0f;
        editor.effect.setParameter(4, value);
        editor.panel->idle();
    }
}
BENCHMARK(idleAfterOneParameterChanged)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
