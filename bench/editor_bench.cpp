// Cost of the editor panel on the host's interface thread: a full repaint of
// the largest editor (321 × 271, nine parameters), an idle with nothing
// changed (should cost microseconds), and an idle after the host changed one
// parameter. Pictures stand in for a plug-in's; the glyphs are the real tables.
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

    OpenEditor() {
        SoftwareRaster handle(14, 12, Color{200, 200, 205, 0});
        handle.setPixel(0, 0, 0xFFFFFF);  // a corner to leave out in the transparent copy
        toolkit_stand_ins::registerPicture(128, SoftwareRaster(321, 271, Color{24, 28, 34, 0}));
        toolkit_stand_ins::registerPicture(129, SoftwareRaster(16, 160, Color{60, 60, 64, 0}));
        toolkit_stand_ins::registerPicture(130, handle);
        panel = new panel::EditorPanel(effect);  // the effect owns it
        panel->open(&hostWindow);
        window = toolkit::scripted::newestWindow();
        window->paint();
        panel->idle();
    }
};

void fullRepaint(benchmark::State& state) {
    OpenEditor editor;
    for (auto _ : state) editor.window->paint();
}
BENCHMARK(fullRepaint)->Unit(benchmark::kMicrosecond);

void idleWithNothingChanged(benchmark::State& state) {
    OpenEditor editor;
    for (auto _ : state) editor.panel->idle();
}
BENCHMARK(idleWithNothingChanged);

void idleAfterOneParameterChanged(benchmark::State& state) {
    OpenEditor editor;
    float value = 0.0f;
    for (auto _ : state) {
        value = value < 0.9f ? value + 0.05f : 0.0f;
        editor.effect.setParameter(4, value);
        editor.panel->idle();
    }
}
BENCHMARK(idleAfterOneParameterChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
