// The LV2 entry of a plug-in library: one LV2 instance wraps one effect of the
// suite, made and driven through its VST 2 record exactly as a VST 2 host
// drives it, so both formats run the same code and give the same samples.
// LV2_PLUGIN_NAME names the plug-in; the build sets it for each library.
#include <lv2/core/lv2.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "lv2/effect_record.h"
#include "lv2/plugin_identity.h"

namespace lv2 {
namespace {

constexpr std::string_view kPluginName = LV2_PLUGIN_NAME;
constexpr std::int32_t kLatency = reportedLatency(kPluginName);

class PluginInstance {
public:
    PluginInstance(AEffect* effectRecord, double sampleRate)
        : record(effectRecord),
          controls(static_cast<std::size_t>(record->numParams), nullptr),
          storedValues(controls.size()) {
        // A port counts as changed when its value differs from what the
        // effect holds, so a host that starts every port at its default
        // stores nothing the effect does not already have.
        for (std::size_t i = 0; i < storedValues.size(); ++i) {
            storedValues[i] = record->getParameter(record, static_cast<std::int32_t>(i));
        }
        record->dispatcher(record, vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    }
    ~PluginInstance() { closeEffectRecord(record); }
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    void connect(std::uint32_t port, void* data) {
        if (port == kInputPort) {
            input = static_cast<float*>(data);
        } else if (port == kLeftOutputPort) {
            outputs[0] = static_cast<float*>(data);
        } else if (port == kRightOutputPort) {
            outputs[1] = static_cast<float*>(data);
        } else if (port - kFirstControlPort < controls.size()) {
            controls[port - kFirstControlPort] = static_cast<const float*>(data);
        } else if (kLatency > 0 && port == latencyPortIndex(record->numParams)) {
            latencyOutput = static_cast<float*>(data);
        }
    }

    void activate() { record->dispatcher(record, vst2::effMainsChanged, 0, 1, nullptr, 0.0f); }
    void deactivate() { record->dispatcher(record, vst2::effMainsChanged, 0, 0, nullptr, 0.0f); }

    void run(std::uint32_t sampleCount) {
        storeChangedControls();
        if (latencyOutput != nullptr) *latencyOutput = static_cast<float>(kLatency);
        // Without an input or an output nothing is written, as the effect
        // itself ignores such a block.
        if (input == nullptr || outputs[0] == nullptr || outputs[1] == nullptr) return;
        // LV2 hosts may hand the input buffer again as an output. The effect
        // reads its input while it writes its outputs, so such an input is
        // first copied aside, piece by piece.
        const bool inputIsOutput = overlapsOutput(input, sampleCount);
        const std::uint32_t maxPiece = inputIsOutput ? kScratchFrames : kMaxEffectFrames;
        for (std::uint32_t done = 0; done < sampleCount;) {
            const std::uint32_t piece = std::min(sampleCount - done, maxPiece);
            float* source = input + done;
            if (inputIsOutput) {
                std::copy_n(source, piece, scratch.data());
                source = scratch.data();
            }
            float* inputs[1] = {source};
            float* blockOutputs[2] = {outputs[0] + done, outputs[1] + done};
            record->processReplacing(record, inputs, blockOutputs, static_cast<std::int32_t>(piece));
            done += piece;
        }
    }

private:
    // Compares bits, so a port held at NaN is not stored again every block.
    void storeChangedControls() {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i] == nullptr) continue;
            const float value = *controls[i];
            if (std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(storedValues[i])) continue;
            storedValues[i] = value;
            record->setParameter(record, static_cast<std::int32_t>(i), value);
        }
    }

    // Buffers of the host are unrelated arrays, so they are compared as addresses.
    bool overlapsOutput(const float* buffer, std::uint32_t frames) const {
        const auto start = reinterpret_cast<std::uintptr_t>(buffer);
        const std::uintptr_t bytes = std::uintptr_t{frames} * sizeof(float);
        const auto overlaps = [&](const float* output) {
            const auto outputStart = reinterpret_cast<std::uintptr_t>(output);
            return start < outputStart + bytes && outputStart < start + bytes;
        };
        return overlaps(outputs[0]) || overlaps(outputs[1]);
    }

    // The effect's entry counts samples in 32 bits; the copy of an input
    // that is also an output is made in pieces of a fixed size.
    static constexpr auto kMaxEffectFrames = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    static constexpr std::uint32_t kScratchFrames = 1024;

    AEffect* record;
    std::vector<const float*> controls;
    std::vector<float> storedValues;
    float* input = nullptr;
    float* outputs[2] = {nullptr, nullptr};
    float* latencyOutput = nullptr;
    std::vector<float> scratch = std::vector<float>(kScratchFrames);
};

PluginInstance* instanceOf(LV2_Handle handle) { return static_cast<PluginInstance*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*) {
    AEffect* record = createEffectRecord();
    if (record == nullptr) return nullptr;
    try {
        return new PluginInstance(record, sampleRate);
    } catch (const std::bad_alloc&) {
        closeEffectRecord(record);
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
