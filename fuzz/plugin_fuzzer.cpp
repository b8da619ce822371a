// libFuzzer target for one plug-in: a byte stream decoded into host calls on a
// fresh effect, made through the library's exported entry and driven only
// through its record, the way a host that means well but sends anything does.
//
// What the host hands the plug-in's pointers (the rule a well-meaning host
// keeps, since some opcodes expect a particular structure behind ptr):
//   - text a host reads (program, parameter, effect and vendor names): a heap
//     buffer of exactly the size the interface or the shell promises, so a
//     write past it is an AddressSanitizer finding;
//   - text a host writes (effSetProgramName, effCanDo, effString2Parameter):
//     a 0-terminated string of 0..255 arbitrary bytes in a buffer of exactly
//     its size, so an unbounded copy or read is a finding;
//   - effEditGetRect and effGetChunk: a pointer-sized slot the plug-in stores
//     an address into; a rectangle it reports is then read as a host would;
//   - effSetChunk: arbitrary bytes, value = their count;
//   - effProcessEvents: an event list of 0..2 zeroed events;
//   - effSetSpeakerArrangement and effGetSpeakerArrangement: an arrangement
//     (or a slot for one) of 1024 bytes behind value and ptr;
//   - effEditOpen: a made-up parent window id (no display is reachable), or,
//     when run with -with_display under an X server, mostly a real window of
//     the fuzzer's own, so the editor's window code is fuzzed too;
//   - every other opcode: 256 writable bytes;
//   - any opcode may also get null, as careless hosts send.
// Audio: blocks of 0..4096 frames in buffers of exactly that length, with the
// input and outputs distinct or aliased in every combination a host uses for
// in-place processing. effClose always comes last.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_run.h"
#include "vst2/aeffect.h"

// The library's exported `main`, renamed at build time so that libFuzzer's own
// program entry can live beside it.
extern "C" AEffect* fuzzedPluginMain(audioMasterCallback host);

namespace {

using namespace vst2;

// Bounds per input, so one input stays a short host session.
constexpr int kMaxCallsPerInput = 96;
constexpr std::int32_t kMaxBlock = 4096;
constexpr std::int32_t kMaxFramesPerInput = 32768;

constexpr std::int32_t kLowestOpcode = -2;
constexpr std::int32_t kHighestOpcode = 70;
constexpr std::int32_t effGetSpeakerArrangement = 69;

// Buffer sizes a host gives for what the plug-in writes.
constexpr std::size_t kGeneralBuffer = 256;
constexpr std::size_t kParameterTextSize = 13;  // "  label=10  " and its 0 byte
constexpr std::size_t kEffectNameSize = 32;
constexpr std::size_t kVendorTextSize = 64;
constexpr std::size_t kPinPropertiesSize = 128;
constexpr std::size_t kParameterPropertiesSize = 152;
constexpr std::size_t kSpeakerArrangementSize = 1024;

using fuzzing::fail;

void* parentWindowHandle(FuzzedDataProvider& in) {
    hardening::ParentWindow* parentWindow = fuzzing::run.parentWindow;
    if (parentWindow != nullptr && in.ConsumeIntegralInRange(0, 7) != 0) return parentWindow->handle();
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(in.ConsumeIntegralInRange(0, 0xFFFFFF)));
}

void countCall() { ++fuzzing::run.calls; }

bool hostIsTooOld = false;

// A host that answers its version (or, playing a host too old, 0) and accepts
// everything else.
IntPtr VST2_CALLBACK fuzzHost(AEffect*, std::int32_t opcode, std::int32_t, IntPtr, void*, float) {
    if (opcode == audioMasterVersion) return hostIsTooOld ? 0 : 2400;
    return 0;
}

float anyFloat(FuzzedDataProvider& in) {
    // Half the time a value a host should never send, half any bit pattern.
    static constexpr float kHostile[] = {
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
        1e30f, -1e30f, -1.0f, 0.0f, -0.0f, 0.5f, 1.0f, 2.0f, 44100.0f, 4096.0f};
    if (in.ConsumeBool()) return in.PickValueInArray(kHostile);
    const auto bits = in.ConsumeIntegral<std::uint32_t>();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::int32_t anyIndex(FuzzedDataProvider& in, std::int32_t numParams) {
    if (in.ConsumeBool()) return in.ConsumeIntegralInRange<std::int32_t>(-2, numParams + 2);
    return in.ConsumeIntegral<std::int32_t>();
}

// A 0-terminated string of arbitrary bytes in a buffer of exactly its size.
std::vector<char> anyString(FuzzedDataProvider& in) {
    std::string text = in.ConsumeRandomLengthString(255);
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return buffer;
}

// A host's event list: a count, a reserved word and the event pointers.
struct EventList {
    std::int32_t numEvents;
    IntPtr reserved;
    void* events[2];
};

struct Event {
    std::int32_t type, byteSize, deltaFrames, flags;
    char data[16];
};

// Storage behind ptr (and value) for one dispatcher call.
struct CallStorage {
    std::vector<char> bytes;
    std::unique_ptr<void*> slot;
    std::unique_ptr<EventList> eventList;
    std::unique_ptr<Event[]> events;
    std::vector<char> otherBytes;
    std::unique_ptr<void*> otherSlot;
};

std::size_t textBufferSize(std::int32_t opcode) {
    switch (opcode) {
        case effGetProgramName:
        case effGetProgramNameIndexed: return kVstMaxProgNameLen;
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName: return kParameterTextSize;
        case effGetEffectName: return kEffectNameSize;
        case effGetVendorString:
        case effGetProductString: return kVendorTextSize;
        case effGetInputProperties:
        case effGetOutputProperties: return kPinPropertiesSize;
        case effGetParameterProperties: return kParameterPropertiesSize;
        default: return kGeneralBuffer;
    }
}

// Fills ptr (and for the speaker arrangements value) the way a host would.
void* preparePointer(FuzzedDataProvider& in, std::int32_t opcode, IntPtr& value, CallStorage& storage) {
    if (in.ConsumeIntegralInRange(0, 7) == 0) return nullptr;
    switch (opcode) {
        case effSetProgramName:
        case effCanDo:
        case effString2Parameter:
            storage.bytes = anyString(in);
            return storage.bytes.data();
        case effEditGetRect:
        case effGetChunk:
            storage.slot = std::make_unique<void*>(nullptr);
            return storage.slot.get();
        case effSetChunk:
            storage.bytes = in.ConsumeBytes<char>(in.ConsumeIntegralInRange<std::size_t>(1, 256));
            if (storage.bytes.empty()) storage.bytes.push_back(0);
            value = static_cast<IntPtr>(storage.bytes.size());
            return storage.bytes.data();
        case effProcessEvents: {
            storage.eventList = std::make_unique<EventList>();
            storage.events = std::make_unique<Event[]>(2);
            const auto count = in.ConsumeIntegralInRange<std::int32_t>(0, 2);
            storage.eventList->numEvents = count;
            storage.eventList->reserved = 0;
            for (int i = 0; i < 2; ++i) {
                storage.events[i] = Event{};
                storage.events[i].type = in.ConsumeIntegralInRange<std::int32_t>(0, 6);
                storage.events[i].byteSize = static_cast<std::int32_t>(sizeof(Event));
                storage.eventList->events[i] = &storage.events[i];
            }
            return storage.eventList.get();
        }
        case effSetSpeakerArrangement:
            storage.bytes.assign(kSpeakerArrangementSize, 0);
            storage.otherBytes.assign(kSpeakerArrangementSize, 0);
            value = reinterpret_cast<IntPtr>(storage.otherBytes.data());
            return storage.bytes.data();
        case effGetSpeakerArrangement:
            storage.slot = std::make_unique<void*>(nullptr);
            storage.otherSlot = std::make_unique<void*>(nullptr);
            value = reinterpret_cast<IntPtr>(storage.otherSlot.get());
            return storage.slot.get();
        case effEditOpen: return parentWindowHandle(in);
        default: {
            const std::size_t size = textBufferSize(opcode);
            storage.bytes.assign(size, static_cast<char>(0x5A));
            return storage.bytes.data();
        }
    }
}

// What a host relies on after a call: text answers end inside their buffer and
// a reported editor rectangle can be read.
void checkAnswer(std::int32_t opcode, IntPtr answer, void* ptr, const CallStorage& storage) {
    if (ptr == nullptr) return;
    switch (opcode) {
        case effGetProgramName:
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName:
            // Written only when the shell answers for the index; the 0x5A fill
            // is left as it was otherwise.
            if (storage.bytes[0] != 0x5A &&
                std::memchr(storage.bytes.data(), '\0', storage.bytes.size()) == nullptr) {
                fail("text answer without its 0 byte inside the host's buffer");
            }
            break;
        case effEditGetRect:
            if (answer != 0) {
                const auto* rect = static_cast<const ERect*>(*storage.slot);
                if (rect == nullptr) fail("effEditGetRect answered 1 without a rectangle");
                volatile std::int32_t width = rect->right - rect->left;
                volatile std::int32_t height = rect->bottom - rect->top;
                if (width < 0 || height < 0) fail("effEditGetRect reported a negative size");
            }
            break;
        default: break;
    }
}

struct Session {
    AEffect* effect;
    std::int32_t framesLeft = kMaxFramesPerInput;
};

void callDispatcher(FuzzedDataProvider& in, Session& session, std::int32_t opcode) {
    AEffect* effect = session.effect;
    const std::int32_t index = anyIndex(in, effect->numParams);
    IntPtr value = in.ConsumeBool() ? in.ConsumeIntegralInRange<IntPtr>(-2, 8) : in.ConsumeIntegral<IntPtr>();
    const float opt = anyFloat(in);
    CallStorage storage;
    void* ptr = preparePointer(in, opcode, value, storage);
    const IntPtr answer = effect->dispatcher(effect, opcode, index, value, ptr, opt);
    countCall();
    if (opcode == effEditOpen && answer == 1) ++fuzzing::run.editorsOpened;
    if (opcode == effEditClose) fuzzing::checkNoEditorWindowLeft("a window of the editor is left inside the host's after effEditClose");
    checkAnswer(opcode, answer, ptr, storage);
    const IntPtr program = effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f);
    if (program < 0 || program >= effect->numPrograms) fail("current program outside the program table");
}

void callSetParameter(FuzzedDataProvider& in, Session& session) {
    AEffect* effect = session.effect;
    const std::int32_t index = anyIndex(in, effect->numParams);
    const float value = anyFloat(in);
    effect->setParameter(effect, index, value);
    countCall();
    if (index >= 0 && index < effect->numParams) {
        // A host reads back exactly what it set, hostile values included.
        const float stored = effect->getParameter(effect, index);
        countCall();
        if (std::memcmp(&stored, &value, sizeof value) != 0) fail("getParameter differs from the value set");
    }
}

enum class Aliasing { kDistinct, kLeftIsInput, kRightIsInput, kOutputsShared, kAllShared, kCount };

void fillInput(FuzzedDataProvider& in, std::vector<float>& samples) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0: std::fill(samples.begin(), samples.end(), 0.0f); break;
        case 1: std::fill(samples.begin(), samples.end(), anyFloat(in)); break;
        case 2: {
            const float step = in.ConsumeFloatingPointInRange(0.0f, 3.2f);
            for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::sin(step * static_cast<float>(i));
            break;
        }
        case 3: {
            std::uint32_t state = in.ConsumeIntegral<std::uint32_t>() | 1u;
            for (float& sample : samples) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                sample = static_cast<float>(static_cast<std::int32_t>(state)) * (1.0f / 2147483648.0f);
            }
            break;
        }
        default:
            // Full-scale square with a hostile value dropped in.
            for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 50) % 2 == 0 ? 1.0f : -1.0f;
            if (!samples.empty()) {
                samples[in.ConsumeIntegralInRange<std::size_t>(0, samples.size() - 1)] = anyFloat(in);
            }
            break;
    }
}

void callProcess(FuzzedDataProvider& in, Session& session, bool replacing) {
    AEffect* effect = session.effect;
    const auto frames = in.ConsumeIntegralInRange<std::int32_t>(0, kMaxBlock);
    if (frames > session.framesLeft) return;
    session.framesLeft -= frames;
    const auto aliasing = static_cast<Aliasing>(
        in.ConsumeIntegralInRange(0, static_cast<int>(Aliasing::kCount) - 1));

    // Each buffer holds exactly `frames` samples, so reading or writing past
    // the block is an AddressSanitizer finding; a zero-length block gets no
    // storage at all.
    auto makeBuffer = [frames] { return std::make_unique<float[]>(static_cast<std::size_t>(frames)); };
    std::vector<float> source(static_cast<std::size_t>(frames));
    fillInput(in, source);
    auto input = makeBuffer();
    auto left = makeBuffer();
    auto right = makeBuffer();
    std::copy(source.begin(), source.end(), input.get());
    const float prefill = in.ConsumeFloatingPointInRange(-1.0f, 1.0f);
    std::fill(left.get(), left.get() + frames, prefill);
    std::fill(right.get(), right.get() + frames, prefill);

    float* inputChannel = input.get();
    float* leftChannel = left.get();
    float* rightChannel = right.get();
    switch (aliasing) {
        case Aliasing::kLeftIsInput: leftChannel = inputChannel; break;
        case Aliasing::kRightIsInput: rightChannel = inputChannel; break;
        case Aliasing::kOutputsShared: rightChannel = leftChannel; break;
        case Aliasing::kAllShared: leftChannel = rightChannel = inputChannel; break;
        default: break;
    }
    // Channel arrays sized by the record's channel counts.
    auto inputs = std::make_unique<float*[]>(static_cast<std::size_t>(effect->numInputs));
    auto outputs = std::make_unique<float*[]>(static_cast<std::size_t>(effect->numOutputs));
    inputs[0] = inputChannel;
    outputs[0] = leftChannel;
    outputs[1] = rightChannel;
    if (replacing) {
        effect->processReplacing(effect, inputs.get(), outputs.get(), frames);
    } else {
        effect->process(effect, inputs.get(), outputs.get(), frames);
    }
    countCall();
}

// An editor session as a host runs one: size, open inside its window, a few
// idles, close. Without a display the open fails and the rest must cope.
void editorCycle(FuzzedDataProvider& in, Session& session) {
    AEffect* effect = session.effect;
    auto slot = std::make_unique<void*>(nullptr);
    const IntPtr hasRect = effect->dispatcher(effect, effEditGetRect, 0, 0, slot.get(), 0.0f);
    countCall();
    CallStorage storage;
    storage.slot = std::move(slot);
    checkAnswer(effEditGetRect, hasRect, storage.slot.get(), storage);
    if (effect->dispatcher(effect, effEditOpen, 0, 0, parentWindowHandle(in), 0.0f) == 1) ++fuzzing::run.editorsOpened;
    countCall();
    for (int idles = in.ConsumeIntegralInRange(0, 3); idles > 0; --idles) {
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
        countCall();
    }
    if (in.ConsumeBool()) {
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
        countCall();
        fuzzing::checkNoEditorWindowLeft("a window of the editor is left inside the host's after effEditClose");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::start("plugin_fuzzer", argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::stopAtCallLimit();
    FuzzedDataProvider in(data, size);
    hostIsTooOld = in.ConsumeIntegralInRange(0, 63) == 0;
    AEffect* effect = fuzzedPluginMain(fuzzHost);
    countCall();
    if (hostIsTooOld) {
        if (effect != nullptr) fail("main made an effect for a host that answered version 0");
        return 0;
    }
    if (effect == nullptr) fail("main made no effect for a host that answers its version");
    if (effect->magic != kEffectMagic || effect->object == nullptr) fail("main returned a malformed record");
    Session session{effect};

    bool closeRequested = false;
    for (int call = 0; call < kMaxCallsPerInput && in.remaining_bytes() > 0 && !closeRequested; ++call) {
        switch (in.ConsumeIntegralInRange(0, 7)) {
            case 0:
            case 1: {
                const auto opcode = in.ConsumeIntegralInRange(kLowestOpcode, kHighestOpcode);
                if (opcode == effClose) {
                    closeRequested = true;  // the last call of every session
                } else {
                    callDispatcher(in, session, opcode);
                }
                break;
            }
            case 2: callSetParameter(in, session); break;
            case 3:
                effect->getParameter(effect, anyIndex(in, effect->numParams));
                countCall();
                break;
            case 4: callProcess(in, session, false); break;
            case 5:
            case 6: callProcess(in, session, true); break;
            default: editorCycle(in, session); break;
        }
    }
    // The answer of effClose itself is the entry function's 1.
    if (effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f) != 1) fail("effClose did not answer 1");
    countCall();
    fuzzing::checkNoEditorWindowLeft("a window of the editor is left inside the host's after effClose");
    return 0;
}
