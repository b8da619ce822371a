// An effect with N parameters that only stores them, for driving an editor
// without any signal processing; its presets differ in every program.
#pragma once

#include <cstdint>

#include "shell/plugin_effect.h"

namespace testing_support {

template <int N>
class StoringEffect : public shell::PluginEffect<StoringEffect<N>, N> {
public:
    explicit StoringEffect(audioMasterCallback host)
        : shell::PluginEffect<StoringEffect<N>, N>(host, 0x54657374, presets()) {}

    template <class Output>
    void render(const float*, float*, float*, std::int32_t) {}

private:
    static shell::PresetTable<N> presets() {
        shell::PresetTable<N> table{};
        for (int p = 0; p < shell::kProgramCount; ++p) {
            auto& preset = table[static_cast<std::size_t>(p)];
            preset.name = "Preset";
            for (int i = 0; i < N; ++i) {
                preset.values[static_cast<std::size_t>(i)] =
                    static_cast<float>(p * N + i) / static_cast<float>(shell::kProgramCount * N);
            }
        }
        return table;
    }
};

}  // namespace testing_support
