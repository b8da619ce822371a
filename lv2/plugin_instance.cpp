// The LV2 entry of a plug-in library: one LV2 instance wraps one effect of the
// suite, made and driven through its VST 2 record exactly as a VST 2 host
// drives it, so both formats run the same code and give the same samples.
// LV2_PLUGIN_NAME names the plug-in; the build sets it for each library.
#include <lv2/core/lv2.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "formats/effect_instance.h"
#include "formats/plugin_facts.h"
#include "lv2/plugin_identity.h"

namespace lv2 {
namespace {

constexpr std::string_view kPluginName = LV2_PLUGIN_NAME;
constexpr std::int32_t kLatency = formats::findPluginFacts(kPluginName)->latencySamples;

class PluginInstance {
public:
    PluginInstance(std::unique_ptr<formats::EffectInstance> instance, double sampleRate)
        : effect(std::move(instance)),
          controls(static_cast<std::size_t>(effect->parameterCount()), nullptr),
          storedValues(controls.size()) {
        // A port counts as changed when its value differs from what the
        // effect holds, so a host that starts every port at its default
        // stores nothing the effect does not already have.
        for (std::size_t i = 0; i < storedValues.size(); ++i) {
            storedValues[i] = effect->parameter(static_cast<std::int32_t>(i));
        }
        effect->setSampleRate(sampleRate);
    }

    void connect(std::uint32_t port, void* data) {
        if (port == kInputPort) {
            input = static_cast<float*>(data);
        } else if (port == kLeftOutputPort) {
            outputs[0] = static_cast<float*>(data);
        } else if (port == kRightOutputPort) {
            outputs[1] = static_cast<float*>(data);
        } else if (port - kFirstControlPort < controls.size()) {
            controls[port - kFirstControlPort] = static_cast<const float*>(data);
        } else if (kLatency > 0 && port == latencyPortIndex(effect->parameterCount())) {
            latencyOutput = static_cast<float*>(data);
        }
    }

    void activate() { effect->setActive(true); }
    void deactivate() { effect->setActive(false); }

    void run(std::uint32_t sampleCount) {
        storeChangedControls();
        if (latencyOutput != nullptr) *latencyOutput = static_cast<float>(kLatency);
        // LV2 hosts may hand the input buffer again as an output; the instance copes.
        effect->process(input, outputs[0], outputs[1], sampleCount);
    }

private:
    // Compares bits, so a port held at NaN is not stored again every block.
    void storeChangedControls() {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i] == nullptr) continue;
            const float value = *controls[i];
            if (std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(storedValues[i])) continue;
            storedValues[i] = value;
            effect->setParameter(static_cast<std::int32_t>(i), value);
        }
    }

    std::unique_ptr<formats::EffectInstance> effect;
    std::vector<const float*> controls;
    std::vector<float> storedValues;
    float* input = nullptr;
    float* outputs[2] = {nullptr, nullptr};
    float* latencyOutput = nullptr;
};

PluginInstance* instanceOf(LV2_Handle handle) { return static_cast<PluginInstance*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*) {
    try {
        auto effect = formats::EffectInstance::create();
        if (!effect) return nullptr;
        return new PluginInstance(std::move(effect), sampleRate);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) { instanceOf(handle)->connect(port, data); }
void activate(LV2_Handle handle) { instanceOf(handle)->activate(); }
void run(LV2_Handle handle, std::uint32_t sampleCount) { instanceOf(handle)->run(sampleCount); }
void deactivate(LV2_Handle handle) { instanceOf(handle)->deactivate(); }
void cleanup(LV2_Handle handle) { delete instanceOf(handle); }
const void* extensionData(const char*) { return nullptr; }

constexpr auto kUri = fixedUri<uriLength(kPluginName)>(kPluginName);
constexpr LV2_Descriptor kDescriptor{kUri.text, instantiate, connectPort, activate,
                                     run,       deactivate,  cleanup,     extensionData};

}  // namespace
}  // namespace lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &lv2::kDescriptor : nullptr;
}
