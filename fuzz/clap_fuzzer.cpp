// libFuzzer target for one plug-in's CLAP library: a byte stream decoded into
// a host's calls on a fresh instance made through `clap_entry` and its
// factory, the way a host that means well but sends anything does: every
// entry of the record and of its extensions in any order and state, on the
// thread the host's check says or the other one, with null pointers, unknown
// IDs, hostile values, and blocks of 0 to 4096 frames whose events have any
// type, time, parameter and value.
//
// Whatever the host hands over is sized exactly, so a read or write past it
// is an AddressSanitizer finding: the audio buffers hold exactly the block's
// frames, each input event exactly the bytes its header claims, each text
// buffer exactly the capacity the host names. State streams move 1 to 64
// bytes a call and may fail. The instance is destroyed last, active or not.
// With -with_display the editor opens in a real window of the fuzzer's own.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/clap/clap_test_host.h"
#include "fuzz/fuzz_run.h"

// Declared with C linkage so it links against the entry record the plug-in library itself defines.
extern "C" const clap::PluginEntry clap_entry;

namespace {

using clap_testing::ByteSink;
using clap_testing::ByteSource;
using clap_testing::SentEvents;
using clap_testing::TestHost;

// Bounds the calls made per input; the loop also stops once the input bytes run out.
constexpr int kMaxCallsPerInput = 96;
constexpr std::uint32_t kMaxBlock = 4096;

using fuzzing::fail;

// Half the time returns a listed edge value; otherwise it reinterprets 64 arbitrary bits as a
// double, so any pattern can come out, negative zero and every NaN included.
double anyValue(FuzzedDataProvider& in) {
    static constexpr double kHostile[] = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::max(),
                                          std::numeric_limits<double>::denorm_min(),
                                          -1.0, 0.0, 0.5, 1.0, 2.0, 1e300};
    if (in.ConsumeBool()) return in.PickValueInArray(kHostile);
    const auto bits = in.ConsumeIntegral<std::uint64_t>();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

clap::Id anyId(FuzzedDataProvider& in) {
    // Half the time a small ID from 0 to 12, otherwise any clap::Id value.
    if (in.ConsumeBool()) return in.ConsumeIntegralInRange<clap::Id>(0, 12);
    return in.ConsumeIntegral<clap::Id>();
}

std::string anyText(FuzzedDataProvider& in) { return in.ConsumeRandomLengthString(40); }

// Input events, each in storage of exactly the size its header claims.
class ExactEvents {
public:
    // Type and size are picked independently, so a header may claim a parameter-value type with
    // only a header's or a gesture's size. Each event is stored in exactly `size` bytes, and
    // memcpy copies only that prefix of the full event, so reading a field past the claimed size
    // reads past the allocation. Half the times fall in 0..frames + 64, which reaches past the
    // block's end. One event in four has space 1 instead of the core space.
    ExactEvents(FuzzedDataProvider& in, std::uint32_t frames) {
        for (int count = in.ConsumeIntegralInRange(0, 8); count > 0; --count) {
            clap::EventParamValue event{};
            static constexpr std::uint16_t kTypes[] = {clap::kEventParamValue, clap::kEventParamValue,
                                                       clap::kEventParamGestureBegin, clap::kEventParamGestureEnd,
                                                       clap::kEventNoteOn, clap::kEventTransport, 4711};
            static constexpr std::uint32_t kSizes[] = {sizeof(clap::EventParamValue), sizeof(clap::EventParamValue),
                                                       sizeof(clap::EventParamGesture), sizeof(clap::EventHeader)};
            const std::uint32_t size = in.PickValueInArray(kSizes);
            const std::uint32_t time = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint32_t>(0, frames + 64)
                                                        : in.ConsumeIntegral<std::uint32_t>();
            const std::uint16_t space = in.ConsumeIntegralInRange(0, 3) == 0 ? 1 : clap::kCoreEventSpace;
            event.header = {size, time, space, in.PickValueInArray(kTypes), 0};
            event.paramId = anyId(in);
            event.value = anyValue(in);
            auto bytes = std::make_unique<std::uint8_t[]>(size);
            std::memcpy(bytes.get(), &event, size);
            storage.push_back(std::move(bytes));
        }
        // The loop's `count` is out of scope here, so this names the static member count. The
        // record stores `this`, so the object must stay put while the plug-in holds the list.
        record = {this, count, at};
    }
    const clap::InputEvents* list() const { return &record; }

private:
    static std::uint32_t CLAP_CALL count(const clap::InputEvents* list) {
        return static_cast<std::uint32_t>(static_cast<const ExactEvents*>(list->context)->storage.size());
    }
    static const clap::EventHeader* CLAP_CALL at(const clap::InputEvents* list, std::uint32_t index) {
        const auto& events = static_cast<const ExactEvents*>(list->context)->storage;
        if (index >= events.size()) fail("the plug-in asked for an event past the list's size");
        return reinterpret_cast<const clap::EventHeader*>(events[index].get());
    }
    std::vector<std::unique_ptr<std::uint8_t[]>> storage;
    clap::InputEvents record{};
};

// extension casts whatever getExtension returns, null included.
struct Session {
    TestHost host;
    const clap::Plugin* plugin = nullptr;
    template <class Extension>
    const Extension* extension(const char* id) const {
        return static_cast<const Extension*>(plugin->getExtension(plugin, id));
    }
};

void process(FuzzedDataProvider& in, Session& s) {
    // Every buffer holds exactly `frames` floats, 0 to 4096, so a write past the block's length
    // lands outside its allocation.
    const auto frames = in.ConsumeIntegralInRange<std::uint32_t>(0, kMaxBlock);
    const auto exact = [frames] { return std::make_unique<float[]>(frames); };
    auto input = exact(), left = exact(), right = exact();
    for (std::uint32_t i = 0; i < frames; ++i) input[i] = static_cast<float>(anyValue(in));
    float* inputs[] = {input.get()};
    float* outputs[] = {left.get(), right.get()};
    // Case 1 makes the left output the input buffer, and case 2 makes both outputs one buffer;
    // cases 0 and 3 keep all three apart.
    switch (in.ConsumeIntegralInRange(0, 3)) {  // in place, as hosts may
        case 1: outputs[0] = inputs[0]; break;
        case 2: outputs[1] = outputs[0]; break;
        default: break;
    }
    // One input buffer in eight has no channel pointer array, and one output buffer in eight
    // claims one channel instead of two.
    const clap::AudioBuffer inBuffer{in.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : inputs, nullptr, 1, 0, 0};
    clap::AudioBuffer outBuffer{outputs, nullptr, in.ConsumeIntegralInRange(0, 7) == 0 ? 1u : 2u, 0, 0};
    const ExactEvents events(in, frames);
    SentEvents sent;
    const clap::Process block{-1,        frames, nullptr, &inBuffer, &outBuffer, in.ConsumeIntegralInRange(0u, 1u), 1,
                              in.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : events.list(), sent.list()};
    // Seven blocks in eight run as if on the audio thread. The flag is reset afterwards so the
    // next call starts off the audio thread.
    s.host.onAudioThread = in.ConsumeIntegralInRange(0, 7) != 0;
    s.plugin->process(s.plugin, &block);
    s.host.onAudioThread = false;
}

void parameters(FuzzedDataProvider& in, Session& s) {
    const auto* params = s.extension<clap::PluginParams>(clap::extensions::kParams);
    if (params == nullptr) fail("no params extension");
    double value = 0.0;
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0: {
            auto info = std::make_unique<clap::ParamInfo>();
            // Indices up to 12 reach past a small parameter list, and half the calls pass no info
            // record.
            params->getInfo(s.plugin, in.ConsumeIntegralInRange<std::uint32_t>(0, 12),
                            in.ConsumeBool() ? info.get() : nullptr);
            break;
        }
        case 1: params->getValue(s.plugin, anyId(in), in.ConsumeBool() ? &value : nullptr); break;
        case 2: {
            // The buffer holds exactly `capacity` bytes, and a capacity of 0 passes null. With
            // capacity 0, memchr searches nothing, so any reported success counts as a failure.
            const auto capacity = in.ConsumeIntegralInRange<std::uint32_t>(0, 24);
            auto text = std::make_unique<char[]>(capacity);
            if (params->valueToText(s.plugin, anyId(in), anyValue(in), capacity > 0 ? text.get() : nullptr, capacity) &&
                std::memchr(text.get(), '\0', capacity) == nullptr) {
                fail("a value's text without its 0 byte inside the host's buffer");
            }
            break;
        }
        case 3: {
            const std::string text = anyText(in);
            // The negated range check also fails a NaN result.
            if (params->textToValue(s.plugin, anyId(in), text.c_str(), &value) && !(value >= 0.0 && value <= 1.0)) {
                fail("a text read as a value outside 0..1");
            }
            break;
        }
        default: {
            // Built for a block of 0 frames, so every event time lies at or past the block's end.
            const ExactEvents events(in, 0);
            SentEvents sent;
            s.host.onAudioThread = in.ConsumeBool();
            params->flush(s.plugin, in.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : events.list(), sent.list());
            s.host.onAudioThread = false;
            break;
        }
    }
}

void state(FuzzedDataProvider& in, Session& s) {
    const auto* state = s.extension<clap::PluginState>(clap::extensions::kState);
    // The sink takes 1 to 64 bytes per write, so the plug-in must handle saves that need several
    // writes.
    ByteSink sink(in.ConsumeIntegralInRange<std::size_t>(1, 64));
    state->save(s.plugin, sink.stream());
    std::vector<std::uint8_t> bytes = sink.bytes;
    // Case 0 replaces the saved bytes with up to 600 fuzz bytes. Case 1 XORs one byte (with 0 it
    // stays unchanged). Case 2 cuts the bytes or pads them with up to 8 zeros. Case 3 loads them
    // unchanged.
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 600)); break;
        case 1:
            if (!bytes.empty()) bytes[in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1)] ^= in.ConsumeIntegral<std::uint8_t>();
            break;
        case 2: bytes.resize(in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() + 8)); break;
        default: break;
    }
    ByteSource source(bytes, in.ConsumeIntegralInRange<std::size_t>(1, 64));
    // One load in eight has a read fail at some position up to the length; one in sixteen has an
    // endless source, and one in sixteen gets a null stream.
    if (in.ConsumeIntegralInRange(0, 7) == 0) source.failAt = in.ConsumeIntegralInRange<std::size_t>(0, bytes.size());
    source.endless = in.ConsumeIntegralInRange(0, 15) == 0;
    state->load(s.plugin, in.ConsumeIntegralInRange(0, 15) == 0 ? nullptr : source.stream());
}

void editor(FuzzedDataProvider& in, Session& s) {
    const auto* gui = s.extension<clap::PluginGui>(clap::extensions::kGui);
    if (gui == nullptr) return;
    std::uint32_t width = 0, height = 0;
    switch (in.ConsumeIntegralInRange(0, 5)) {
        // The API is X11 or "win32", and the last argument is true one time in eight.
        case 0: gui->create(s.plugin, in.ConsumeBool() ? clap::window_api::kX11 : "win32", in.ConsumeIntegralInRange(0, 7) == 0); break;
        case 1: {
            clap::Window window{in.ConsumeIntegralInRange(0, 7) == 0 ? "cocoa" : clap::window_api::kX11, {}};
            hardening::ParentWindow* parentWindow = fuzzing::run.parentWindow;
            // Seven times in eight it uses the fuzzer's own parent window when one exists (with
            // -with_display), otherwise an arbitrary number as the X11 handle. Each accepted
            // setParent is counted in run.editorsOpened.
            window.x11 = parentWindow != nullptr && in.ConsumeIntegralInRange(0, 7) != 0
                             ? reinterpret_cast<std::uintptr_t>(parentWindow->handle())
                             : in.ConsumeIntegralInRange<unsigned long>(0, 0xFFFFFF);
            if (gui->setParent(s.plugin, in.ConsumeIntegralInRange(0, 15) == 0 ? nullptr : &window)) {
                ++fuzzing::run.editorsOpened;
            }
            break;
        }
        case 2:
            // A size is checked only when getSize reports success; either side being 0 or above
            // 4096 is a finding.
            if (gui->getSize(s.plugin, &width, &height) && (width == 0 || height == 0 || width > 4096 || height > 4096)) {
                fail("an editor size no window has");
            }
            break;
        case 3: {
            const auto* timers = s.extension<clap::PluginTimerSupport>(clap::extensions::kTimerSupport);
            timers->onTimer(s.plugin, anyId(in));
            const auto* descriptors = s.extension<clap::PluginPosixFdSupport>(clap::extensions::kPosixFdSupport);
            // Descriptors from -1 to 64 reach numbers the plug-in never registered.
            descriptors->onFd(s.plugin, in.ConsumeIntegralInRange(-1, 64), clap::kPosixFdRead);
            break;
        }
        // Show, hide and a scale of any value, including NaN and negatives, come in one call.
        case 4: gui->show(s.plugin); gui->hide(s.plugin); gui->setScale(s.plugin, anyValue(in)); break;
        default:
            gui->destroy(s.plugin);
            // Checked straight after destroy, so a window left behind is blamed on gui destroy,
            // not on plug-in destroy.
            fuzzing::checkNoEditorWindowLeft("a window of the editor is left inside the host's after gui destroy");
            break;
    }
}

void lifecycle(FuzzedDataProvider& in, Session& s) {
    // Besides common rates, zero, negative, huge and NaN rates are offered to activate.
    static constexpr double kRates[] = {44100.0, 48000.0, 8000.0, 0.0, -1.0, 1e12,
                                        std::numeric_limits<double>::quiet_NaN()};
    // One lifecycle call in eight claims the audio thread. Start and stop flip this, so they run
    // on the audio thread seven times in eight.
    s.host.onAudioThread = in.ConsumeIntegralInRange(0, 7) == 0;
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0:
            // The minimum is 0 to 64 frames. The maximum is kMaxBlock or any 32-bit value, so it
            // can lie below the minimum.
            s.plugin->activate(s.plugin, in.PickValueInArray(kRates), in.ConsumeIntegralInRange<std::uint32_t>(0, 64),
                               in.ConsumeBool() ? kMaxBlock : in.ConsumeIntegral<std::uint32_t>());
            break;
        case 1: s.plugin->deactivate(s.plugin); break;
        case 2: s.host.onAudioThread = !s.host.onAudioThread; s.plugin->startProcessing(s.plugin); break;
        case 3: s.host.onAudioThread = !s.host.onAudioThread; s.plugin->stopProcessing(s.plugin); break;
        default: s.plugin->reset(s.plugin); break;
    }
    s.host.onAudioThread = false;
}

void presetsAndFacts(FuzzedDataProvider& in, Session& s) {
    // The key is a decimal number from -1 to 6 or arbitrary text. The location kind runs 0 to 2
    // with a null location, and one call in eight passes a null key.
    const std::string key = in.ConsumeBool() ? std::to_string(in.ConsumeIntegralInRange(-1, 6)) : anyText(in);
    const auto* presets = s.extension<clap::PluginPresetLoad>(clap::extensions::kPresetLoad);
    presets->fromLocation(s.plugin, in.ConsumeIntegralInRange<std::uint32_t>(0, 2), nullptr,
                          in.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : key.c_str());
    const std::string id = anyText(in);
    // Looks up an arbitrary or null extension ID and ignores the result.
    s.plugin->getExtension(s.plugin, in.ConsumeBool() ? id.c_str() : nullptr);
    s.extension<clap::PluginTail>(clap::extensions::kTail)->get(s.plugin);
    s.extension<clap::PluginLatency>(clap::extensions::kLatency)->get(s.plugin);
    const auto* ports = s.extension<clap::PluginAudioPorts>(clap::extensions::kAudioPorts);
    auto port = std::make_unique<clap::AudioPortInfo>();
    // Port indices 0 to 2 on either side; half the calls pass no info record.
    ports->get(s.plugin, in.ConsumeIntegralInRange<std::uint32_t>(0, 2), in.ConsumeBool(),
               in.ConsumeBool() ? port.get() : nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Runs once per process, before any input. Every input uses the entry initialised here and
    // never deinitialises it.
    fuzzing::start("clap_fuzzer", argc, argv);
    if (!clap_entry.init("fuzzed.clap")) fail("the entry refused to initialise");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::stopAtCallLimit();
    FuzzedDataProvider in(data, size);
    const auto* factory = static_cast<const clap::PluginFactory*>(clap_entry.getFactory(clap::kPluginFactoryId));
    // Every input needs a factory with exactly one plug-in; otherwise the run stops as a finding.
    if (factory == nullptr || factory->getPluginCount(factory) != 1) fail("no factory with one plug-in");
    const char* id = factory->getPluginDescriptor(factory, 0)->id;
    Session session;
    // One instance in 32 is asked for with the ID "x"; when creation returns null, the input ends
    // without further calls.
    session.plugin = factory->createPlugin(factory, &session.host.record, in.ConsumeIntegralInRange(0, 31) == 0 ? "x" : id);
    ++fuzzing::run.calls;
    if (session.plugin == nullptr) return 0;
    // One init in sixteen claims the audio thread. When init fails, the instance only gets
    // destroyed.
    session.host.onAudioThread = in.ConsumeIntegralInRange(0, 15) == 0;
    const bool initialised = session.plugin->init(session.plugin);
    session.host.onAudioThread = false;
    if (initialised) {
        // When the bytes run out, the provider answers defaults, so the loop stops rather than
        // repeat one call.
        for (int call = 0; call < kMaxCallsPerInput && in.remaining_bytes() > 0; ++call, ++fuzzing::run.calls) {
            // Weights out of ten: lifecycle 2, process 3, parameters 1, state 1, editor 1 and
            // presets and facts 2 (cases 8 and 9).
            switch (in.ConsumeIntegralInRange(0, 9)) {
                case 0:
                case 1: lifecycle(in, session); break;
                case 2:
                case 3:
                case 4: process(in, session); break;
                case 5: parameters(in, session); break;
                case 6: state(in, session); break;
                case 7: editor(in, session); break;
                default: presetsAndFacts(in, session); break;
            }
        }
    }
    // Destroy comes in whatever state the calls left, active, processing or with an editor open.
    session.plugin->destroy(session.plugin);
    ++fuzzing::run.calls;
    fuzzing::checkNoEditorWindowLeft("a window of the editor is left inside the host's after destroy");
    return 0;
}
