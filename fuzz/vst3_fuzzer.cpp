// libFuzzer target for one plug-in's VST 3 build: a byte stream decoded into
// host calls on a fresh instance made through the library's factory, with the
// weight on what arrives from outside: states handed to setState and
// setComponentState (random bytes, or a saved state with bytes changed),
// processing calls with random parameter queues (any IDs, offsets before,
// inside and past the block, NaN, infinite and out-of-range values), blocks
// of any length up to twice the announced maximum in buffers of exactly that
// length (or none), random bus arrangements, setups and switching orders.
//
// Checks beyond the sanitizers': every call answers a result code the
// interface knows, and the state the instance saves at the end is taken back
// whole by another instance, which then saves the same bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "host/vst3_host.h"
#include "vst3/plugin_identity.h"
#include "vst3/vst3_interfaces.h"

// The library's factory entry, compiled into the fuzzer.
extern "C" vst3::IPluginFactory* GetPluginFactory();

namespace {

using namespace vst3;

constexpr int kMaxCallsPerInput = 64;
constexpr int32 kMaxBlock = 4096;
constexpr std::size_t kMaxStateBytes = 4096;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "vst3_fuzzer: %s\n", what);
    std::abort();
}

void expectKnown(tresult result, const char* call) {
    const tresult known[] = {kResultOk, kResultFalse, kInvalidArgument, kNotImplemented, kOutOfMemory, kNoInterface};
    for (const tresult code : known)
        if (result == code) return;
    std::fprintf(stderr, "vst3_fuzzer: %s answered %d\n", call, result);
    std::abort();
}

template <class Interface>
Interface* queried(FUnknown* object) {
    void* answer = nullptr;
    if (object->queryInterface(Interface::iid.data(), &answer) != kResultOk || answer == nullptr) {
        fail("the component lacks an interface it offers");
    }
    return static_cast<Interface*>(answer);
}

// One instance and the interfaces a host holds of it.
struct Instance {
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;

    Instance() {
        PClassInfo info{};
        if (GetPluginFactory()->getClassInfo(0, &info) != kResultOk) fail("no class info");
        void* object = nullptr;
        if (GetPluginFactory()->createInstance(info.cid, IComponent::iid.data(), &object) != kResultOk) {
            fail("the factory made no instance");
        }
        component = static_cast<IComponent*>(object);
        component->initialize(nullptr);
        processor = queried<IAudioProcessor>(component);
        controller = queried<IEditController>(component);
    }
    ~Instance() {
        controller->release();
        processor->release();
        component->terminate();
        component->release();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    std::vector<std::uint8_t> state() {
        host::MemoryStream stream;
        if (component->getState(&stream) != kResultOk) fail("getState failed");
        return stream.data();
    }
};

double anyValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -std::numeric_limits<double>::infinity();
        case 3: return in.ConsumeFloatingPoint<double>();
        default: return in.ConsumeProbability<double>();
    }
}

ParamID anyId(FuzzedDataProvider& in, int32 parameterCount) {
    switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0: return kProgramParameterId;
        case 1: return kBypassParameterId;
        case 2: return in.ConsumeIntegral<ParamID>();
        default: return in.ConsumeIntegralInRange<ParamID>(0, static_cast<ParamID>(parameterCount));
    }
}

std::vector<std::uint8_t> anyState(FuzzedDataProvider& in, Instance& instance) {
    if (in.ConsumeBool()) return in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, kMaxStateBytes));
    // A saved state, cut, lengthened or with some bytes changed.
    std::vector<std::uint8_t> bytes = instance.state();
    for (int changes = in.ConsumeIntegralInRange(0, 4); changes > 0 && !bytes.empty(); --changes) {
        bytes[in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1)] = in.ConsumeIntegral<std::uint8_t>();
    }
    if (in.ConsumeBool()) bytes.resize(in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() + 8));
    return bytes;
}

void process(FuzzedDataProvider& in, Instance& instance, int32 announced) {
    const int32 parameterCount = instance.controller->getParameterCount();
    host::ParameterChanges changes;
    for (int points = in.ConsumeIntegralInRange(0, 24); points > 0; --points) {
        const int32 offset = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32>(-4, 2 * kMaxBlock) : in.ConsumeIntegral<int32>();
        changes.add(anyId(in, parameterCount), offset, anyValue(in));
    }
    const int32 frames = in.ConsumeIntegralInRange<int32>(-1, 2 * std::max<int32>(announced, 1));
    const auto length = static_cast<std::size_t>(std::max<int32>(frames, 0));
    const int32 inputChannels = in.ConsumeIntegralInRange(0, 3);
    const int32 outputChannels = in.ConsumeIntegralInRange(0, 3);
    std::vector<std::vector<float>> buffers(static_cast<std::size_t>(inputChannels + outputChannels),
                                            std::vector<float>(length));
    for (auto& buffer : buffers)
        for (float& sample : buffer) sample = static_cast<float>(in.ConsumeIntegralInRange(-1000, 1000)) / 1000.0f;
    std::vector<float*> pointers;
    for (auto& buffer : buffers) pointers.push_back(in.ConsumeIntegralInRange(0, 15) == 0 ? nullptr : buffer.data());
    AudioBusBuffers input{inputChannels, 0, {pointers.data()}};
    AudioBusBuffers output{outputChannels, 0, {pointers.data() + inputChannels}};
    ProcessData data{kRealtime, kSample32, frames, in.ConsumeIntegralInRange(0, 1), in.ConsumeIntegralInRange(0, 1),
                     in.ConsumeBool() ? &input : nullptr, in.ConsumeBool() ? &output : nullptr,
                     in.ConsumeBool() ? &changes : nullptr, nullptr, nullptr, nullptr, nullptr};
    expectKnown(instance.processor->process(&data), "process");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Instance instance;
    int32 announced = 512;
    for (int call = 0; call < kMaxCallsPerInput && in.remaining_bytes() > 0; ++call) {
        switch (in.ConsumeIntegralInRange(0, 9)) {
            case 0: {
                host::MemoryStream stream(anyState(in, instance));
                expectKnown(instance.component->setState(&stream), "setState");
                break;
            }
            case 1: {
                host::MemoryStream stream(anyState(in, instance));
                expectKnown(instance.controller->setComponentState(&stream), "setComponentState");
                break;
            }
            case 2: {
                ProcessSetup setup{kRealtime, in.ConsumeIntegralInRange(0, 2), in.ConsumeIntegralInRange<int32>(-1, kMaxBlock),
                                   in.ConsumeBool() ? 44100.0 : anyValue(in) * 200000.0};
                const tresult result = instance.processor->setupProcessing(&setup);
                expectKnown(result, "setupProcessing");
                if (result == kResultOk) announced = setup.maxSamplesPerBlock;
                break;
            }
            case 3: expectKnown(instance.component->setActive(in.ConsumeBool()), "setActive"); break;
            case 4: expectKnown(instance.processor->setProcessing(in.ConsumeBool()), "setProcessing"); break;
            case 5: {
                const int32 inputs = in.ConsumeIntegralInRange(0, 2), outputs = in.ConsumeIntegralInRange(0, 2);
                std::vector<SpeakerArrangement> arrangements(static_cast<std::size_t>(inputs + outputs));
                for (auto& arrangement : arrangements) {
                    arrangement = in.ConsumeBool() ? in.PickValueInArray({kArrangementMono, kArrangementStereo})
                                                   : in.ConsumeIntegral<SpeakerArrangement>();
                }
                expectKnown(instance.processor->setBusArrangements(arrangements.data(), inputs,
                                                                   arrangements.data() + inputs, outputs),
                            "setBusArrangements");
                break;
            }
            case 6: {
                const ParamID id = anyId(in, instance.controller->getParameterCount());
                expectKnown(instance.controller->setParamNormalized(id, anyValue(in)), "setParamNormalized");
                String128 text{};
                expectKnown(instance.controller->getParamStringByValue(id, anyValue(in), text), "getParamStringByValue");
                for (char16& unit : text) unit = in.ConsumeBool() ? unit : in.ConsumeIntegral<char16>();
                text[127] = 0;
                ParamValue value = 0.0;
                expectKnown(instance.controller->getParamValueByString(id, text, &value), "getParamValueByString");
                break;
            }
            default: process(in, instance, announced); break;
        }
    }
    // Whatever happened, the state saved now is whole: another instance takes
    // it back and saves the same bytes. (A state sets everything it saves, so
    // one checking instance serves every input.)
    static Instance* checker = new Instance;
    const std::vector<std::uint8_t> saved = instance.state();
    host::MemoryStream stream(saved);
    if (checker->component->setState(&stream) != kResultOk) fail("another instance refused a saved state");
    if (checker->state() != saved) fail("a restored state saves other bytes");
    return 0;
}
