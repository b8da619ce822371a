/*
 * Serves one VST 3 effect as a single reference-counted object that is at once component, audio
 * processor, edit controller and unit info, over a formats::EffectInstance. The controller reads
 * and writes parameter values in an array of atomics (the effect's parameters, then program, then
 * bypass), while process walks the host's parameter queues through ChangeCursor and applies each
 * change through applyChange as formats::renderWithChanges reaches its offset. renderPiece feeds
 * the effect a mono copy of the input and, when bypassed, writes the input delayed by the effect's
 * latency instead. Saved states pass through formats::encodeState and decodeState; setState
 * restores the effect and the mirror, setComponentState only the mirror.
 */
#include "vst3/plugin_component.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "formats/plugin_state.h"
#include "formats/sample_accurate.h"
#include "vst3/plugin_identity.h"
#include "vst3/plugin_view.h"
#include "vst3/vst3_strings.h"

namespace vst3 {
namespace {

// Sample rates and block sizes beyond these are taken for garbage.
constexpr double kMaxSampleRate = 1536000.0;
// 1 << 20 is 1,048,576 frames; setupProcessing refuses any larger maximum block.
constexpr int32 kMaxBlockSize = 1 << 20;

// The nearest value in 0..1; none for NaN, which names no value.
std::optional<ParamValue> normalized(ParamValue value) {
    // std::clamp passes a NaN through unchanged, since every comparison with it is false, so it is
    // caught first; 1.3 gives 1.0 and -0.2 gives 0.0.
    if (std::isnan(value)) return std::nullopt;
    return std::clamp(value, 0.0, 1.0);
}

// The whole stream, up to `limit` bytes; a stream that fails reads as what it gave.
std::vector<std::uint8_t> readStream(IBStream& stream, std::size_t limit) {
    // The buffer is sized for the whole limit up front and shrunk afterwards to what actually
    // arrived.
    std::vector<std::uint8_t> bytes(limit);
    std::size_t got = 0;
    while (got < limit) {
        int32 read = 0;
        // Each request is capped at 1 << 20 bytes so its size fits the int32 the stream takes;
        // 3,000,000 bytes are asked for as 1,048,576, 1,048,576 and 902,848.
        const auto wanted = static_cast<int32>(std::min<std::size_t>(limit - got, 1 << 20));
        // An error, a read of zero bytes (the stream's end) or a count above what was asked stops
        // reading; the last would run past the buffer.
        if (stream.read(bytes.data() + got, wanted, &read) != kResultOk || read <= 0 || read > wanted) break;
        got += static_cast<std::size_t>(read);
    }
    // decodeState must see only the bytes read, not the zeroed remainder.
    bytes.resize(got);
    return bytes;
}

// Writes in chunks of at most 1 << 20 bytes, looping over short writes; false on an error or a
// zero or overlong count, with whatever was written before left in the stream.
bool writeStream(IBStream& stream, std::vector<std::uint8_t>& bytes) {
    std::size_t put = 0;
    while (put < bytes.size()) {
        int32 written = 0;
        const auto wanted = static_cast<int32>(std::min<std::size_t>(bytes.size() - put, 1 << 20));
        if (stream.write(bytes.data() + put, wanted, &written) != kResultOk || written <= 0 || written > wanted) {
            return false;
        }
        put += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

// The host's parameter queues of one processing call, walked in sample order
// for formats::renderWithChanges: each queue's points are applied in order up
// to the offset asked for. Offsets before the block count as 0.
class PluginComponent::ChangeCursor {
public:
    // The queues and their read positions live in the component's fixed arrays, refilled for each
    // block; a negative count reads as none, and queues past kMaxQueues are ignored.
    ChangeCursor(PluginComponent& owner, IParameterChanges* changes) : component(owner) {
        const int32 available = changes != nullptr ? changes->getParameterCount() : 0;
        count = static_cast<std::size_t>(std::clamp<int32>(available, 0, static_cast<int32>(kMaxQueues)));
        for (std::size_t q = 0; q < count; ++q) {
            component.queues[q] = changes->getParameterData(static_cast<int32>(q));
            component.queuePositions[q] = 0;
        }
    }

    // Applies every point at or before `offset` and returns the earliest offset still pending in
    // any queue, or kNoMoreChanges. With points at 0 and 64, applyUpTo(0) applies the first and
    // returns 64; applyUpTo(64) applies the second.
    std::uint32_t applyUpTo(std::uint32_t offset) {
        std::uint32_t next = formats::kNoMoreChanges;
        for (std::size_t q = 0; q < count; ++q) {
            IParamValueQueue* queue = component.queues[q];
            if (queue == nullptr) continue;
            const int32 points = queue->getPointCount();
            int32& position = component.queuePositions[q];
            while (position < points) {
                int32 pointOffset = 0;
                ParamValue value = 0.0;
                // A point that cannot be read is skipped, so the position still advances and the
                // loop ends.
                if (queue->getPoint(position, &pointOffset, &value) != kResultOk) {
                    ++position;
                    continue;
                }
                const auto at = static_cast<std::uint32_t>(std::max<int32>(pointOffset, 0));
                // The position stays on this point, so the next call resumes here.
                if (at > offset) {
                    next = std::min(next, at);
                    break;
                }
                component.applyChange(queue->getParameterId(), value);
                ++position;
            }
        }
        return next;
    }

private:
    PluginComponent& component;
    std::size_t count = 0;
};

// Returns null when there is no description or when construction throws bad_alloc, which also
// covers an effect instance that could not be made.
PluginComponent* PluginComponent::create() {
    try {
        const formats::PluginDescription* description = formats::pluginDescription();
        if (description == nullptr) return nullptr;
        return new PluginComponent(*description);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The mirror holds parameterCount + 2 values: the effect's parameters by index, then the program,
// then the bypass; the bypass delay holds one sample per frame of the effect's latency.
PluginComponent::PluginComponent(const formats::PluginDescription& about)
    // The instance reports its editor's gestures here.
    : instance(formats::EffectInstance::create(this)),
      description(about),
      parameterCount(static_cast<std::int32_t>(about.parameters.size())),
      programCount(static_cast<std::int32_t>(about.programs.size())),
      mirror(new std::atomic<double>[static_cast<std::size_t>(parameterCount) + 2]),
      bypassDelay(static_cast<std::size_t>(about.facts->latencySamples)) {
    // Thrown so that create reports the failure as a null result.
    if (!instance) throw std::bad_alloc();
    // Each group of parameters is a unit under the root.
    for (const formats::ParameterDescription& parameter : description.parameters) {
        // Units are numbered by first appearance of their heading: headings "A", "B", "A" give
        // units 1, 2, 1, and an empty heading stays on the root unit 0. getUnitInfo names unit i
        // from unitNames[i - 1].
        UnitID unit = kRootUnitId;
        if (!parameter.groupHeading.empty()) {
            auto found = std::find(unitNames.begin(), unitNames.end(), parameter.groupHeading);
            if (found == unitNames.end()) found = unitNames.insert(unitNames.end(), parameter.groupHeading);
            unit = static_cast<UnitID>(found - unitNames.begin()) + 1;
        }
        parameterUnits.push_back(unit);
    }
    // The mirror starts from the effect's current values, with the bypass off.
    mirrorState(instance->saveState(false));
}

PluginComponent::~PluginComponent() {
    // Drops the reference setComponentHandler took.
    if (handler != nullptr) handler->release();
}

// ---------------------------------------------------------------- FUnknown

tresult PluginComponent::queryInterface(const char* interfaceId, void** obj) {
    // The out pointer is cleared before the identifier is checked, so a refused query never leaves
    // a stale pointer behind.
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (interfaceId == nullptr) return kInvalidArgument;
    // FUnknown and IPluginBase are answered through the IComponent base.
    if (FUnknown::iid.matches(interfaceId) || IPluginBase::iid.matches(interfaceId) || IComponent::iid.matches(interfaceId)) {
        *obj = static_cast<IComponent*>(this);
    } else if (IAudioProcessor::iid.matches(interfaceId)) {
        *obj = static_cast<IAudioProcessor*>(this);
    } else if (IEditController::iid.matches(interfaceId)) {
        *obj = static_cast<IEditController*>(this);
    } else if (IUnitInfo::iid.matches(interfaceId)) {
        *obj = static_cast<IUnitInfo*>(this);
    } else {
        return kNoInterface;
    }
    // Every answered interface carries its own reference, which the caller must release.
    addRef();
    return kResultOk;
}

uint32 PluginComponent::addRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PluginComponent::release() {
    // A count left at 0 deletes the object, so nothing may touch it after this call; acq_rel makes
    // the other holders' writes visible before the delete.
    const uint32 left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// ---------------------------------------------------------------- IPluginBase

tresult PluginComponent::initialize(FUnknown*) { return kResultOk; }

tresult PluginComponent::terminate() {
    // The host's handler is released here rather than waiting for the destructor.
    setComponentHandler(nullptr);
    return kResultOk;
}

// ---------------------------------------------------------------- IComponent

// One object is both: hosts find the controller through queryInterface.
tresult PluginComponent::getControllerClassId(char*) { return kNotImplemented; }

tresult PluginComponent::setIoMode(IoMode) { return kNotImplemented; }

// One main audio bus each way and no event buses.
int32 PluginComponent::getBusCount(MediaType type, BusDirection dir) {
    return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult PluginComponent::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* busOut) {
    // A negative index is refused too, since getBusCount would not catch it.
    if (busOut == nullptr || getBusCount(type, dir) <= index || index < 0) return kInvalidArgument;
    BusInfo& bus = *busOut;
    bus = BusInfo{};
    bus.mediaType = kAudio;
    bus.direction = dir;
    // The input's width follows the arrangement last accepted by setBusArrangements.
    bus.channelCount = dir == kOutput || stereoInput.load(std::memory_order_relaxed) ? 2 : 1;
    copyUtf16(dir == kInput ? "Input" : "Output", bus.name);
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult PluginComponent::getRoutingInfo(RoutingInfo*, RoutingInfo*) { return kNotImplemented; }

tresult PluginComponent::activateBus(MediaType type, BusDirection dir, int32 index, TBool) {
    // Any valid bus may be switched; the call changes nothing.
    return index >= 0 && index < getBusCount(type, dir) ? kResultOk : kInvalidArgument;
}

tresult PluginComponent::setActive(TBool state) {
    // Deactivation also ends processing, so setParamNormalized then applies changes to the effect
    // directly.
    if (state == 0) processing.store(false, std::memory_order_relaxed);
    instance->setActive(state != 0);
    return kResultOk;
}

std::optional<formats::PluginState> PluginComponent::readState(IBStream& stream) const {
    // The size of a whole state for this plug-in's parameter and program counts.
    const std::size_t expected =
        formats::stateSize(static_cast<std::size_t>(parameterCount), static_cast<std::size_t>(programCount));
    // One byte more than a state holds tells an oversized stream from a whole one.
    const std::vector<std::uint8_t> bytes = readStream(stream, expected + 1);
    // The state must carry this effect's unique ID and its counts; anything else decodes to none.
    return formats::decodeState(bytes, instance->uniqueId(), static_cast<std::size_t>(parameterCount),
                                static_cast<std::size_t>(programCount));
}

tresult PluginComponent::setState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    // A stream that does not decode leaves the effect, the bypass and the mirror as they were.
    const auto decoded = readState(*state);
    if (!decoded) return kResultFalse;
    instance->restoreState(*decoded);
    bypassed.store(decoded->bypass, std::memory_order_relaxed);
    mirrorState(*decoded);
    return kResultOk;
}

tresult PluginComponent::getState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    // The bypass flag is kept in the saved state alongside the effect's values.
    std::vector<std::uint8_t> bytes = formats::encodeState(instance->saveState(bypassed.load(std::memory_order_relaxed)));
    return writeStream(*state, bytes) ? kResultOk : kResultFalse;
}

// ---------------------------------------------------------------- IAudioProcessor

tresult PluginComponent::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                            int32 numOuts) {
    // Null arrays are refused only when their count says there are entries.
    if ((numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr)) return kInvalidArgument;
    // One mono input or a stereo one (mixed to mono), one stereo output.
    if (numIns != 1 || numOuts != 1 || outputs[0] != kArrangementStereo) return kResultFalse;
    // Any input width other than mono or stereo is refused.
    if (inputs[0] != kArrangementMono && inputs[0] != kArrangementStereo) return kResultFalse;
    // This choice drives getBusInfo, getBusArrangement and whether renderPiece mixes two channels.
    stereoInput.store(inputs[0] == kArrangementStereo, std::memory_order_relaxed);
    return kResultTrue;
}

tresult PluginComponent::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arrangement) {
    if (arrangement == nullptr || index != 0 || (dir != kInput && dir != kOutput)) return kInvalidArgument;
    // The output is always stereo; the input follows the accepted arrangement.
    const bool stereo = dir == kOutput || stereoInput.load(std::memory_order_relaxed);
    *arrangement = stereo ? kArrangementStereo : kArrangementMono;
    return kResultOk;
}

// Only 32-bit float samples are processed.
tresult PluginComponent::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PluginComponent::getLatencySamples() { return static_cast<uint32>(description.facts->latencySamples); }

uint32 PluginComponent::getTailSamples() { return static_cast<uint32>(description.facts->tailSamples); }

tresult PluginComponent::setupProcessing(ProcessSetup* proposed) {
    if (proposed == nullptr) return kInvalidArgument;
    const ProcessSetup& setup = *proposed;
    if (setup.symbolicSampleSize != kSample32) return kResultFalse;
    // The negated comparisons also refuse a NaN rate, for which both tests are false: 48000
    // passes, while 0, NaN or 2,000,000 are refused.
    if (setup.maxSamplesPerBlock <= 0 || setup.maxSamplesPerBlock > kMaxBlockSize || !(setup.sampleRate > 0.0) ||
        !(setup.sampleRate <= kMaxSampleRate)) {
        return kInvalidArgument;
    }
    try {
        // The scratch buffer holds one piece of mono input, and renderPiece splits longer spans
        // into pieces of this size.
        scratch.resize(static_cast<std::size_t>(setup.maxSamplesPerBlock));
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    // The effect hears the new settings only once the buffer is ready, so a failed allocation
    // leaves them unchanged.
    instance->setSampleRate(setup.sampleRate);
    instance->setBlockSize(setup.maxSamplesPerBlock);
    return kResultOk;
}

tresult PluginComponent::setProcessing(TBool state) {
    processing.store(state != 0, std::memory_order_relaxed);
    return kResultOk;
}

tresult PluginComponent::process(ProcessData* block) {
    if (block == nullptr) return kInvalidArgument;
    ProcessData& data = *block;
    // Only 32-bit blocks are accepted, whatever the host passed to setupProcessing.
    if (data.symbolicSampleSize != kSample32 || data.numSamples < 0) return kInvalidArgument;
    // Building the cursor resets every queue position for this block.
    ChangeCursor changes(*this, data.inputParameterChanges);
    const AudioBusBuffers* output = data.numOutputs > 0 ? data.outputs : nullptr;
    // Writing needs both channels of the first output bus.
    const bool canWrite = output != nullptr && output->numChannels >= 2 && output->channelBuffers32 != nullptr &&
                          output->channelBuffers32[0] != nullptr && output->channelBuffers32[1] != nullptr;
    // No buffers (a parameter flush) or no frames: the changes apply, nothing is written.
    const auto frames = canWrite ? static_cast<std::uint32_t>(data.numSamples) : 0u;
    // renderWithChanges cuts the block at each change offset and calls renderPiece for each span
    // between them.
    formats::renderWithChanges(frames, changes,
                               [&](std::uint32_t first, std::uint32_t count) { renderPiece(data, first, count); });
    // The output was written, so no channel is flagged silent.
    if (canWrite) data.outputs[0].silenceFlags = 0;
    return kResultOk;
}

void PluginComponent::renderPiece(const ProcessData& data, std::uint32_t first, std::uint32_t count) {
    float* left = data.outputs[0].channelBuffers32[0] + first;
    float* right = data.outputs[0].channelBuffers32[1] + first;
    // The input bus's first two channels, where present.
    const float* inputs[2] = {nullptr, nullptr};
    // A mono input fills only the first slot; a negative channel count leaves both empty.
    if (data.numInputs > 0 && data.inputs != nullptr && data.inputs[0].channelBuffers32 != nullptr) {
        const int32 channels = std::min(data.inputs[0].numChannels, 2);
        for (int32 c = 0; c < channels; ++c) inputs[c] = data.inputs[0].channelBuffers32[c];
    }
    // Mixing needs both channels and a stereo arrangement; otherwise the first channel alone is
    // read, or silence when there is none.
    const bool mix = inputs[0] != nullptr && inputs[1] != nullptr && stereoInput.load(std::memory_order_relaxed);
    const bool bypass = bypassed.load(std::memory_order_relaxed);
    // Spans longer than the scratch buffer are done in pieces: a count of 1000 with 512 scratch
    // frames runs as 512 and then 488.
    const std::size_t piece = scratch.size();
    // The effect reads a copy of the (mono) input, so outputs that share the
    // input's buffer and the delayed input of the bypass see it unchanged.
    for (std::uint32_t done = 0; done < count;) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(count - done, piece));
        const std::uint32_t at = first + done;
        for (std::uint32_t i = 0; i < frames; ++i) {
            float sample = 0.0f;
            if (mix) {
                // The mean of both channels, as vsthost mixes a stereo file.
                sample = static_cast<float>((static_cast<double>(inputs[0][at + i]) + inputs[1][at + i]) / 2.0);
            } else if (inputs[0] != nullptr) {
                sample = inputs[0][at + i];
            }
            scratch[i] = sample;
        }
        // The effect writes straight into the host's output at this piece's place.
        instance->process(scratch.data(), left + done, right + done, frames);
        // The bypass passes the input on, delayed by the effect's latency so
        // that switching it keeps the timing; the delay line always runs.
        for (std::uint32_t i = 0; i < frames; ++i) {
            // The swap takes out the sample stored one full turn ago and puts the current one in,
            // so with a latency of 3 the input at frame n leaves at frame n + 3; with no latency
            // it passes straight through.
            float delayed = scratch[i];
            if (!bypassDelay.empty()) {
                std::swap(delayed, bypassDelay[bypassPosition]);
                bypassPosition = bypassPosition + 1 == bypassDelay.size() ? 0 : bypassPosition + 1;
            }
            // The bypass overwrites what the effect just wrote to both channels.
            if (bypass) left[done + i] = right[done + i] = delayed;
        }
        done += frames;
    }
}

void PluginComponent::applyChange(ParamID id, ParamValue value) {
    // NaN values and unknown IDs are dropped, and the mirror is updated before the effect hears
    // the change.
    const auto clamped = normalized(value);
    std::atomic<double>* stored = mirrorOf(id);
    if (!clamped || stored == nullptr) return;
    stored->store(*clamped, std::memory_order_relaxed);
    switch (kindOf(id)) {
        case ParameterKind::effect: instance->setParameter(static_cast<std::int32_t>(id), static_cast<float>(*clamped)); break;
        case ParameterKind::program:
            // Selecting a program changes the effect's values, so every parameter's mirror is
            // reloaded from the effect.
            instance->selectProgram(programFromNormalized(*clamped));
            for (std::int32_t i = 0; i < parameterCount; ++i) {
                mirror[static_cast<std::size_t>(i)].store(instance->parameter(i), std::memory_order_relaxed);
            }
            break;
        // Any value of 0.5 or more switches the bypass on.
        case ParameterKind::bypass: bypassed.store(*clamped >= 0.5, std::memory_order_relaxed); break;
        case ParameterKind::none: break;
    }
}

// ---------------------------------------------------------------- IEditController

PluginComponent::ParameterKind PluginComponent::kindOf(ParamID id) const {
    // IDs 0 to parameterCount - 1 are the effect's parameters, checked first; the program and
    // bypass IDs are then matched exactly.
    if (id < static_cast<ParamID>(parameterCount)) return ParameterKind::effect;
    if (id == kProgramParameterId) return ParameterKind::program;
    if (id == kBypassParameterId) return ParameterKind::bypass;
    return ParameterKind::none;
}

std::atomic<double>* PluginComponent::mirrorOf(ParamID id) {
    switch (kindOf(id)) {
        // The mirror's layout: parameters by ID, then the program at parameterCount, then the
        // bypass after it.
        case ParameterKind::effect: return &mirror[id];
        case ParameterKind::program: return &mirror[static_cast<std::size_t>(parameterCount)];
        case ParameterKind::bypass: return &mirror[static_cast<std::size_t>(parameterCount) + 1];
        case ParameterKind::none: break;
    }
    return nullptr;
}

std::int32_t PluginComponent::programFromNormalized(ParamValue value) const {
    // As the interface maps a list parameter's steps: equal shares of 0..1.
    const int32 steps = std::max(programCount - 1, 0);
    // With 4 programs, steps is 3 and the value is multiplied by 4: 0.3 gives 1, 0.74 gives 2
    // (2.96 cut down), and 1.0 gives 4, held to 3.
    return std::min(steps, static_cast<int32>(value * (steps + 1)));
}

ParamValue PluginComponent::normalizedFromProgram(std::int32_t program) const {
    // The inverse: program 2 of 4 gives 2/3, which programFromNormalized turns back into 2; with
    // one program or none every program reads as 0.
    return programCount > 1 ? static_cast<ParamValue>(program) / (programCount - 1) : 0.0;
}

void PluginComponent::mirrorState(const formats::PluginState& state) {
    // Only as many values as both the state and the effect have are copied.
    for (std::size_t i = 0; i < state.values.size() && i < static_cast<std::size_t>(parameterCount); ++i) {
        mirror[i].store(state.values[i], std::memory_order_relaxed);
    }
    mirror[static_cast<std::size_t>(parameterCount)].store(normalizedFromProgram(state.program), std::memory_order_relaxed);
    mirror[static_cast<std::size_t>(parameterCount) + 1].store(state.bypass ? 1.0 : 0.0, std::memory_order_relaxed);
}

tresult PluginComponent::setComponentState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    // Only the mirror follows, since the effect itself took the state in setState.
    const auto decoded = readState(*state);
    if (!decoded) return kResultFalse;
    mirrorState(*decoded);
    return kResultOk;
}

// Two more than the effect's own: the program and the bypass.
int32 PluginComponent::getParameterCount() { return parameterCount + 2; }

tresult PluginComponent::getParameterInfo(int32 paramIndex, ParameterInfo* infoOut) {
    if (infoOut == nullptr || paramIndex < 0 || paramIndex >= getParameterCount()) return kInvalidArgument;
    ParameterInfo& info = *infoOut;
    info = ParameterInfo{};
    info.unitId = kRootUnitId;
    // An effect parameter's ID is its index.
    if (paramIndex < parameterCount) {
        const formats::ParameterDescription& parameter = description.parameters[static_cast<std::size_t>(paramIndex)];
        info.id = static_cast<ParamID>(paramIndex);
        copyUtf16(parameter.title, info.title);
        copyUtf16(parameter.shortTitle, info.shortTitle);
        copyUtf16(parameter.units, info.units);
        // Zero steps marks the parameter as continuous.
        info.stepCount = 0;
        info.defaultNormalizedValue = parameter.defaultValue;
        info.unitId = parameterUnits[static_cast<std::size_t>(paramIndex)];
        info.flags = ParameterInfo::kCanAutomate;
    } else if (paramIndex == parameterCount) {
        info.id = kProgramParameterId;
        copyUtf16("Program", info.title);
        copyUtf16("Program", info.shortTitle);
        // One step fewer than programs; without programs the count stays 0.
        info.stepCount = std::max(programCount - 1, 0);
        info.defaultNormalizedValue = 0.0;
        info.flags = ParameterInfo::kIsProgramChange | ParameterInfo::kIsList;
    } else {
        info.id = kBypassParameterId;
        copyUtf16("Bypass", info.title);
        copyUtf16("Bypass", info.shortTitle);
        // One step gives the bypass two states, off and on.
        info.stepCount = 1;
        info.defaultNormalizedValue = 0.0;
        info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass;
    }
    return kResultOk;
}

tresult PluginComponent::getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) {
    // A NaN value is refused rather than shown.
    const auto value = normalized(valueNormalized);
    if (string == nullptr || !value) return kInvalidArgument;
    switch (kindOf(id)) {
        // The host's string buffer holds 128 UTF-16 units.
        case ParameterKind::effect: copyUtf16(formats::valueText(static_cast<float>(*value)), string, 128); break;
        case ParameterKind::program: copyUtf16(instance->programName(programFromNormalized(*value)), string, 128); break;
        case ParameterKind::bypass: copyUtf16(*value >= 0.5 ? "On" : "Off", string, 128); break;
        case ParameterKind::none: return kInvalidArgument;
    }
    return kResultOk;
}

tresult PluginComponent::getParamValueByString(ParamID id, char16* string, ParamValue* valueOut) {
    if (string == nullptr || valueOut == nullptr) return kInvalidArgument;
    ParamValue& valueNormalized = *valueOut;
    const std::string text = toUtf8(string);
    switch (kindOf(id)) {
        case ParameterKind::effect: {
            const auto value = formats::parseValueText(text);
            // Parsed text outside 0..1 is refused rather than clamped.
            if (!value || *value < 0.0f || *value > 1.0f) return kResultFalse;
            valueNormalized = *value;
            return kResultOk;
        }
        case ParameterKind::program:
            // The first program with the exact name wins, so a repeated name always resolves to
            // its first program.
            for (std::int32_t p = 0; p < programCount; ++p) {
                if (instance->programName(p) != text) continue;
                valueNormalized = normalizedFromProgram(p);
                return kResultOk;
            }
            return kResultFalse;
        case ParameterKind::bypass:
            // Only the exact texts getParamStringByValue produces are read back.
            if (text != "On" && text != "Off") return kResultFalse;
            valueNormalized = text == "On" ? 1.0 : 0.0;
            return kResultOk;
        case ParameterKind::none: break;
    }
    return kInvalidArgument;
}

ParamValue PluginComponent::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    // A NaN value counts as 0.
    const ParamValue value = normalized(valueNormalized).value_or(0.0);
    switch (kindOf(id)) {
        // The plain value of the program parameter is the program's index.
        case ParameterKind::program: return programFromNormalized(value);
        case ParameterKind::bypass: return value >= 0.5 ? 1.0 : 0.0;
        default: return value;  // the effect's values are 0..1 themselves
    }
}

ParamValue PluginComponent::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    // A NaN plain value gives 0.
    if (std::isnan(plainValue)) return 0.0;
    if (kindOf(id) == ParameterKind::program) {
        // The plain value is rounded and held to a real program: 2.6 with 4 programs gives program
        // 3, normalized 1.0.
        return normalizedFromProgram(static_cast<std::int32_t>(std::clamp(std::round(plainValue), 0.0,
                                                                          static_cast<double>(std::max(programCount - 1, 0)))));
    }
    return std::clamp(plainValue, 0.0, 1.0);
}

ParamValue PluginComponent::getParamNormalized(ParamID id) {
    const std::atomic<double>* stored = mirrorOf(id);
    // Unknown IDs read as 0.
    return stored != nullptr ? stored->load(std::memory_order_relaxed) : 0.0;
}

tresult PluginComponent::setParamNormalized(ParamID id, ParamValue value) {
    const auto clamped = normalized(value);
    std::atomic<double>* stored = mirrorOf(id);
    if (!clamped || stored == nullptr) return kInvalidArgument;
    if (!processing.load(std::memory_order_relaxed)) {
        // While no processing runs, no queue will carry the change: the
        // effect takes it now, so a state saved meanwhile holds it.
        applyChange(id, *clamped);
    } else {
        // The change reaches the effect later through the parameter queues; for now only the
        // mirror moves.
        stored->store(*clamped, std::memory_order_relaxed);
        // A program named here brings its values along, as the processor
        // will when the change reaches it.
        if (kindOf(id) == ParameterKind::program) {
            // The program's values are read from a saved copy, so the effect itself is left alone
            // until the queued change arrives.
            const formats::PluginState state = instance->saveState(false);
            const auto& values = state.programs[static_cast<std::size_t>(programFromNormalized(*clamped))].values;
            for (std::size_t i = 0; i < values.size(); ++i) mirror[i].store(values[i], std::memory_order_relaxed);
        }
    }
    // The host reads the program's values anew.
    if (kindOf(id) == ParameterKind::program && handler != nullptr) handler->restartComponent(kParamValuesChanged);
    return kResultOk;
}

tresult PluginComponent::setComponentHandler(IComponentHandler* newHandler) {
    // Setting the same handler again keeps its single reference.
    if (newHandler == handler) return kResultOk;
    // The new handler is referenced before the old one is released.
    if (newHandler != nullptr) newHandler->addRef();
    IComponentHandler* old = handler;
    handler = newHandler;
    if (old != nullptr) old->release();
    return kResultOk;
}

IPlugView* PluginComponent::createView(FIDString name) {
    // A view is made only for the editor view type, and only when the effect has an editor.
    if (name == nullptr || std::string_view(name) != kEditorViewType || !instance->hasEditor()) return nullptr;
    try {
        return new PluginView(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void PluginComponent::gestureBegan(std::int32_t index) {
    if (handler != nullptr) handler->beginEdit(static_cast<ParamID>(index));
}

void PluginComponent::parameterEdited(std::int32_t index, float value) {
    // The mirror follows the editor at once, so getParamNormalized matches before the host echoes
    // the edit back.
    if (std::atomic<double>* stored = mirrorOf(static_cast<ParamID>(index))) stored->store(value, std::memory_order_relaxed);
    if (handler != nullptr) handler->performEdit(static_cast<ParamID>(index), value);
}

void PluginComponent::gestureEnded(std::int32_t index) {
    if (handler != nullptr) handler->endEdit(static_cast<ParamID>(index));
}

bool PluginComponent::editorResized(std::int32_t width, std::int32_t height) {
    // False when no view is attached.
    return attachedView != nullptr && attachedView->requestSize(width, height);
}

// ---------------------------------------------------------------- IUnitInfo

int32 PluginComponent::getUnitCount() { return static_cast<int32>(unitNames.size()) + 1; }

tresult PluginComponent::getUnitInfo(int32 unitIndex, UnitInfo* infoOut) {
    if (infoOut == nullptr || unitIndex < 0 || unitIndex >= getUnitCount()) return kInvalidArgument;
    UnitInfo& info = *infoOut;
    info = UnitInfo{};
    // Unit 0 is the root and owns the one program list.
    if (unitIndex == 0) {
        info.id = kRootUnitId;
        info.parentUnitId = kNoParentUnitId;
        copyUtf16("Root", info.name);
        info.programListId = kProgramListId;
    } else {
        // Unit IDs equal their index, matching the numbering made in the constructor.
        info.id = unitIndex;
        info.parentUnitId = kRootUnitId;
        copyUtf16(unitNames[static_cast<std::size_t>(unitIndex) - 1], info.name);
        info.programListId = kNoProgramListId;
    }
    return kResultOk;
}

// One program list when there are programs at all.
int32 PluginComponent::getProgramListCount() { return programCount > 0 ? 1 : 0; }

tresult PluginComponent::getProgramListInfo(int32 listIndex, ProgramListInfo* infoOut) {
    // Without programs there is no list to describe.
    if (infoOut == nullptr || listIndex != 0 || programCount <= 0) return kInvalidArgument;
    ProgramListInfo& info = *infoOut;
    info = ProgramListInfo{};
    info.id = kProgramListId;
    copyUtf16("Programs", info.name);
    info.programCount = programCount;
    return kResultOk;
}

tresult PluginComponent::getProgramName(ProgramListID listId, int32 programIndex, char16* name) {
    if (name == nullptr || listId != kProgramListId || programIndex < 0 || programIndex >= programCount) {
        return kInvalidArgument;
    }
    // Program names come from the effect each time they are asked for.
    copyUtf16(instance->programName(programIndex), name, 128);
    return kResultOk;
}

tresult PluginComponent::getProgramInfo(ProgramListID, int32, const char*, char16*) { return kNotImplemented; }

// No program has pitch names.
tresult PluginComponent::hasProgramPitchNames(ProgramListID, int32) { return kResultFalse; }

tresult PluginComponent::getProgramPitchName(ProgramListID, int32, int16, char16*) { return kNotImplemented; }

UnitID PluginComponent::getSelectedUnit() { return kRootUnitId; }

tresult PluginComponent::selectUnit(UnitID unitId) {
    // Any existing unit is accepted, though getSelectedUnit keeps answering the root.
    return unitId >= 0 && unitId < getUnitCount() ? kResultOk : kInvalidArgument;
}

tresult PluginComponent::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID*) { return kNotImplemented; }

tresult PluginComponent::setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }

}  // namespace vst3
