/*
 * Implements the CLAP instance's record and extension entries by forwarding them to the suite's
 * effect instance. `create` makes the instance and its effect. `init` fetches the host's
 * extensions once, and `activate`/`deactivate` and `startProcessing`/`stopProcessing` move through
 * the states kept in atomics that the audio thread reads. `process` and `flush` apply incoming
 * parameter value events to the effect and push the editor's queued gestures out. `process` hands
 * `renderWithChanges` a cursor over the events and a callback that renders a span of frames.
 * State, presets and value text go through the effect, with every value clamped to 0..1.
 */
#include "clap/plugin_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "clap/clap_preset_discovery.h"
#include "clap/plugin_descriptor.h"
#include "formats/plugin_description.h"
#include "formats/plugin_state.h"
#include "formats/sample_accurate.h"

namespace clap::adapter {

// The record's entries, in plugin_entries.cpp.
Plugin makeRecord(PluginInstance* instance);

namespace {

// The rate the effects count their time constants at; the tail scales with the rate.
constexpr double kNominalRate = 44100.0;
// The largest frame count the effect's 32-bit signed block size can hold: `activate` refuses a
// larger maximum, and `tailAt` caps its result here so the conversion to 32 bits unsigned fits.
constexpr auto kMaxActivatedFrames = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());

// A host value as the effect stores it: the nearest value in 0..1, since a
// CLAP host expects every value it reads back to lie in the range; none for
// NaN, which has no nearest value (the parameter keeps its value).
std::optional<float> storedValue(double value) {
    if (std::isnan(value)) return std::nullopt;
    // Infinities clamp like any value: 1.3 and +inf become 1.0, and -0.2 becomes 0.0.
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// Copies `text` into a host's field of `capacity` bytes, cut short to fit, always 0-terminated.
void copyText(char* target, std::size_t capacity, std::string_view text) {
    // A zero capacity leaves the target untouched, since there is no room even for the terminator.
    if (capacity == 0) return;
    // Example: "Feedback" (8 characters) into 8 bytes copies 7, giving "Feedbac" and a 0.
    const std::size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

// Scales the effect's tail from the nominal rate to `sampleRate`: a tail of 44100 samples reports
// 48000 at 48000 Hz.
std::uint32_t tailAt(double sampleRate) {
    const double samples = std::min(kFacts.tailSamples * sampleRate / kNominalRate, double{kMaxActivatedFrames});
    return static_cast<std::uint32_t>(std::lround(samples));
}

// The size check comes before any caller reads the event as an `EventParamValue`, so a header that
// claims fewer bytes is never read past its end.
bool isParameterValue(const EventHeader& event) {
    return event.spaceId == kCoreEventSpace && event.type == kEventParamValue &&
           event.size >= sizeof(EventParamValue);
}

// A list lacking either entry counts as empty, because callers go on to call `get` for each index
// below the count.
std::uint32_t eventCount(const InputEvents* in) {
    return in != nullptr && in->size != nullptr && in->get != nullptr ? in->size(in) : 0;
}

// Walks a block's input events for renderWithChanges: every parameter value
// event up to an offset is applied, other events are passed over.
class EventCursor {
public:
    EventCursor(PluginInstance& instance, const InputEvents* in)
        : plugin(instance), events(in), count(eventCount(in)) {}

    // Applies events in list order until one lies after `offset`, and returns that event's time.
    // `next` stays on that event, so the following call resumes there. An event at exactly
    // `offset` is applied before the span that starts there. Null and other events are passed over
    // for good; once the list is used up, the answer is `kNoMoreChanges`.
    std::uint32_t applyUpTo(std::uint32_t offset) {
        for (; next < count; ++next) {
            const EventHeader* event = events->get(events, next);
            if (event == nullptr || !isParameterValue(*event)) continue;
            if (event->time > offset) return event->time;
            plugin.applyEvent(*event);
        }
        return formats::kNoMoreChanges;
    }

private:
    PluginInstance& plugin;
    const InputEvents* events;
    std::uint32_t count;
    // Kept between calls to `applyUpTo`, so each event is applied at most once per block.
    std::uint32_t next = 0;
};

// The host's buffers for one block, when they are what the ports promise: a
// mono input and a stereo output of 32-bit samples.
struct BlockBuffers {
    const float* input;
    float* left;
    float* right;
};

// Only the first input port's first channel and the first output port's first two channels are
// used; further ports and channels are left as they are.
std::optional<BlockBuffers> buffersOf(const Process& block) {
    if (block.audioInputsCount < 1 || block.audioOutputsCount < 1 || block.audioInputs == nullptr ||
        block.audioOutputs == nullptr) {
        return std::nullopt;
    }
    const AudioBuffer& in = block.audioInputs[0];
    AudioBuffer& out = block.audioOutputs[0];
    if (in.data32 == nullptr || in.channelCount < 1 || in.data32[0] == nullptr || out.data32 == nullptr ||
        out.channelCount < 2 || out.data32[0] == nullptr || out.data32[1] == nullptr) {
        return std::nullopt;
    }
    // A clear mask tells the host that no output channel holds a constant value, since the effect
    // writes both of them.
    out.constantMask = 0;
    return BlockBuffers{in.data32[0], out.data32[0], out.data32[1]};
}

// Expects a non-null host, which `create` checks; a host without `getExtension` offers nothing.
template <class Extension>
const Extension* hostExtension(const Host* host, const char* id) {
    return host->getExtension != nullptr ? static_cast<const Extension*>(host->getExtension(host, id)) : nullptr;
}

// The extension when the host gives it with the entries the plug-in calls.
template <class Extension, class... Entries>
const Extension* complete(const Extension* extension, Entries... entries) {
    // The fold checks every listed entry: a log extension whose `log` entry is null yields null,
    // so `services.log` stays null and `log` does nothing.
    return extension != nullptr && ((extension->*entries != nullptr) && ...) ? extension : nullptr;
}

}  // namespace

// Hosts older than CLAP major version 1 are refused. If the effect cannot be made, the unique_ptr
// deletes the instance, and its destructor returns early on the null effect. On success, ownership
// passes to the host through the record until the destroy entry runs the destructor.
const Plugin* PluginInstance::create(const Host* host) {
    if (host == nullptr || host->clapVersion.major < 1) return nullptr;
    try {
        std::unique_ptr<PluginInstance> instance(new PluginInstance(host, nullptr));
        instance->effect = formats::EffectInstance::create(instance.get());
        if (!instance->effect) return nullptr;
        return &instance.release()->record;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

PluginInstance* PluginInstance::of(const Plugin* plugin) {
    // A record of this library carries its descriptor.
    if (plugin == nullptr || plugin->pluginData == nullptr || plugin->desc != &pluginDescriptor()) return nullptr;
    return static_cast<PluginInstance*>(plugin->pluginData);
}

PluginInstance::PluginInstance(const Host* clapHost, std::unique_ptr<formats::EffectInstance> effectInstance)
    : record(makeRecord(this)),
      host(clapHost),
      effect(std::move(effectInstance)),
      tailSamples(tailAt(kNominalRate)) {}

PluginInstance::~PluginInstance() {
    if (!effect) return;  // its making failed
    // Unregisters the editor's timer and descriptor from the host before the effect goes, and
    // deactivates the effect if the host never did.
    closeGuiWindow();
    if (active.load(std::memory_order_relaxed)) effect->setActive(false);
}

bool PluginInstance::init() {
    // A second `init` after a successful one is refused.
    if (initialised) return false;
    // The thread check is fetched first, so the `onMainThread` just below can already use it.
    services.threadCheck =
        complete(hostExtension<HostThreadCheck>(host, extensions::kThreadCheck), &HostThreadCheck::isMainThread,
                 &HostThreadCheck::isAudioThread);
    if (!onMainThread()) {
        services.threadCheck = nullptr;  // asked again by a later init on the right thread
        return false;
    }
    services.params = complete(hostExtension<HostParams>(host, extensions::kParams), &HostParams::rescan,
                               &HostParams::requestFlush);
    services.timers = complete(hostExtension<HostTimerSupport>(host, extensions::kTimerSupport),
                               &HostTimerSupport::registerTimer, &HostTimerSupport::unregisterTimer);
    services.descriptors = complete(hostExtension<HostPosixFdSupport>(host, extensions::kPosixFdSupport),
                                    &HostPosixFdSupport::registerFd, &HostPosixFdSupport::unregisterFd);
    const auto* presetLoad = hostExtension<HostPresetLoad>(host, extensions::kPresetLoad);
    // Falls back to the draft identifier when the host offers only that.
    if (presetLoad == nullptr) presetLoad = hostExtension<HostPresetLoad>(host, extensions::kPresetLoadDraft);
    services.presetLoad = complete(presetLoad, &HostPresetLoad::onError, &HostPresetLoad::loaded);
    services.state = complete(hostExtension<HostState>(host, extensions::kState), &HostState::markDirty);
    services.log = complete(hostExtension<HostLog>(host, extensions::kLog), &HostLog::log);
    services.gui = complete(hostExtension<HostGui>(host, extensions::kGui), &HostGui::requestResize);
    initialised = true;
    return true;
}

bool PluginInstance::onMainThread() const {
    // With no thread check, both answers are true, so every thread passes.
    return services.threadCheck == nullptr || services.threadCheck->isMainThread(host);
}

bool PluginInstance::onAudioThread() const {
    return services.threadCheck == nullptr || services.threadCheck->isAudioThread(host);
}

void PluginInstance::log(std::int32_t severity, const char* message) const {
    if (services.log != nullptr) services.log->log(host, severity, message);
}

bool PluginInstance::activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFramesCount) {
    if (!initialised || !onMainThread() || active.load(std::memory_order_relaxed)) return false;
    // Refuses NaN, infinite, below-1 and over-float rates, a zero maximum or one above
    // `kMaxActivatedFrames`, and a minimum above the maximum (64 and 32, say). `minFrames` is only
    // checked, never passed on.
    if (!std::isfinite(sampleRate) || sampleRate < 1.0 || sampleRate > std::numeric_limits<float>::max() ||
        maxFramesCount < 1 || maxFramesCount > kMaxActivatedFrames || minFrames > maxFramesCount) {
        return false;
    }
    // The effect is set up before the flags are stored.
    effect->setSampleRate(sampleRate);
    effect->setBlockSize(static_cast<std::int32_t>(maxFramesCount));
    effect->setActive(true);
    maxFrames.store(maxFramesCount, std::memory_order_relaxed);
    tailSamples.store(tailAt(sampleRate), std::memory_order_relaxed);
    active.store(true, std::memory_order_relaxed);
    return true;
}

void PluginInstance::deactivate() {
    if (!initialised || !onMainThread() || !active.load(std::memory_order_relaxed)) return;
    // Clears `processing` first, so a deactivation also ends processing even without
    // `stopProcessing`.
    processing.store(false, std::memory_order_relaxed);
    effect->setActive(false);
    active.store(false, std::memory_order_relaxed);
}

bool PluginInstance::startProcessing() {
    // Needs an active instance; a second start while processing is refused.
    if (!active.load(std::memory_order_relaxed) || processing.load(std::memory_order_relaxed) || !onAudioThread()) {
        return false;
    }
    processing.store(true, std::memory_order_relaxed);
    return true;
}

void PluginInstance::stopProcessing() {
    if (!active.load(std::memory_order_relaxed) || !onAudioThread()) return;
    processing.store(false, std::memory_order_relaxed);
}

ProcessStatus PluginInstance::process(const Process& block) {
    if (!processing.load(std::memory_order_relaxed) || !onAudioThread()) return kProcessError;
    // Gestures go out first, even with a block that is then refused.
    sendGestures(block.outEvents);
    const std::uint32_t frames = block.framesCount;
    const std::optional<BlockBuffers> buffers = buffersOf(block);
    // Example: after activating with 512 frames, a block of 1024 frames gets its events applied,
    // no audio and an error.
    if (!buffers || frames == 0 || frames > maxFrames.load(std::memory_order_relaxed)) {
        // No audio for a block the host should not have sent, but its
        // parameter changes are kept, as a flush keeps them.
        applyAll(block.inEvents);
        return kProcessError;
    }
    EventCursor changes(*this, block.inEvents);
    formats::renderWithChanges(frames, changes, [&](std::uint32_t first, std::uint32_t count) {
        // Each span's pointers are offset by `first`, so the effect sees only the frames between
        // two changes.
        effect->process(buffers->input + first, buffers->left + first, buffers->right + first, count);
    });
    // Always on: a feedback delay can ring longer than the tail the plug-in
    // reports, and a host that let it sleep would cut the echoes off.
    return kProcessContinue;
}

void PluginInstance::applyEvent(const EventHeader& event) {
    if (!isParameterValue(event)) return;
    EventParamValue change;
    // The size check in `isParameterValue` guarantees these bytes exist; copying gives a properly
    // aligned local instead of a cast.
    std::memcpy(&change, &event, sizeof change);
    // An id at or above the parameter count is dropped, and so is a NaN value.
    if (!validParameter(change.paramId)) return;
    if (const auto value = storedValue(change.value)) {
        effect->setParameter(static_cast<std::int32_t>(change.paramId), *value);
    }
}

// Applies every event in list order, ignoring their offsets, since there is no audio to place them
// in.
void PluginInstance::applyAll(const InputEvents* in) {
    const std::uint32_t count = eventCount(in);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (const EventHeader* event = in->get(in, i)) applyEvent(*event);
    }
}

void PluginInstance::flush(const InputEvents* in, const OutputEvents* out) {
    // An active instance takes its flush on the audio thread, an inactive one on the main thread.
    const bool onItsThread = active.load(std::memory_order_relaxed) ? onAudioThread() : onMainThread();
    if (!initialised || !onItsThread) return;
    applyAll(in);
    sendGestures(out);
}

void PluginInstance::sendGestures(const OutputEvents* out) {
    if (out == nullptr || out->tryPush == nullptr) return;  // they wait for a host that takes them
    // A gesture is popped only after the host takes it. The first refusal stops the loop, so none
    // is lost and their order holds across calls.
    while (const std::optional<Gesture> gesture = gestures.front()) {
        bool taken = false;
        if (gesture->kind == Gesture::Kind::value) {
            // Flags and time are 0 and the cookie is null; the four -1 fields are CLAP's wildcards
            // for note id, port, channel and key.
            const EventParamValue event{
                {sizeof(EventParamValue), 0, kCoreEventSpace, kEventParamValue, 0}, gesture->parameter, nullptr, -1,
                -1, -1, -1, static_cast<double>(gesture->value)};
            taken = out->tryPush(out, &event.header);
        } else {
            const auto type = gesture->kind == Gesture::Kind::begin ? kEventParamGestureBegin : kEventParamGestureEnd;
            const EventParamGesture event{{sizeof(EventParamGesture), 0, kCoreEventSpace, type, 0},
                                          gesture->parameter};
            taken = out->tryPush(out, &event.header);
        }
        if (!taken) return;  // tried again at the next call
        gestures.pop();
    }
}

void PluginInstance::gestureBegan(std::int32_t index) {
    // A negative index turns into a huge id (-1 becomes 4294967295), which `queueGesture` drops as
    // invalid.
    queueGesture({Gesture::Kind::begin, static_cast<std::uint32_t>(index), 0.0f});
}

void PluginInstance::parameterEdited(std::int32_t index, float value) {
    queueGesture({Gesture::Kind::value, static_cast<std::uint32_t>(index), value});
}

void PluginInstance::gestureEnded(std::int32_t index) {
    queueGesture({Gesture::Kind::end, static_cast<std::uint32_t>(index), 0.0f});
}

void PluginInstance::queueGesture(const Gesture& gesture) {
    // Drops gestures for ids the effect does not have.
    if (!validParameter(gesture.parameter)) return;
    gestures.push(gesture);
    // A processing host takes the gestures with its next block; otherwise it is asked for a flush.
    if (!processing.load(std::memory_order_relaxed) && services.params != nullptr) {
        services.params->requestFlush(host);
    }
}

// `validParameter` bounds every id by this count.
std::uint32_t PluginInstance::parameterCount() const { return static_cast<std::uint32_t>(effect->parameterCount()); }

bool PluginInstance::parameterInfo(std::uint32_t index, ParamInfo& info) const {
    const formats::PluginDescription* description = formats::pluginDescription();
    // Bounded by the description's list, which is read for names, group and default; the id is the
    // index itself.
    if (!onMainThread() || description == nullptr || index >= description->parameters.size()) return false;
    const formats::ParameterDescription& parameter = description->parameters[index];
    info = ParamInfo{};
    info.id = index;
    info.flags = kParamIsAutomatable;
    copyText(info.name, sizeof info.name, parameter.shortTitle);
    copyText(info.module, sizeof info.module, parameter.groupHeading);
    // Every parameter is exposed on 0..1, matching `storedValue` and the clamping in
    // `parameterValue`.
    info.minValue = 0.0;
    info.maxValue = 1.0;
    info.defaultValue = parameter.defaultValue;
    return true;
}

bool PluginInstance::parameterValue(Id id, double& value) const {
    if (!onMainThread() || !validParameter(id)) return false;
    // Clamped so the host never reads a value outside the range it was given.
    value = std::clamp(static_cast<double>(effect->parameter(static_cast<std::int32_t>(id))), 0.0, 1.0);
    return true;
}

bool PluginInstance::valueToText(Id id, double value, char* text, std::uint32_t capacity) const {
    // An out-of-range value shows as its clamped one: 1.5 is written as the text for 1.0.
    const std::optional<float> stored = storedValue(value);
    if (!onMainThread() || text == nullptr || capacity == 0 || !validParameter(id) || !stored) return false;
    try {
        copyText(text, capacity, formats::valueText(*stored));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool PluginInstance::textToValue(Id id, const char* text, double& value) const {
    if (!onMainThread() || text == nullptr || !validParameter(id)) return false;
    const std::optional<float> parsed = formats::parseValueText(text);
    if (!parsed) return false;
    // Parsed text may lie outside 0..1 and is clamped like a host value.
    value = std::clamp(static_cast<double>(*parsed), 0.0, 1.0);
    return true;
}

bool PluginInstance::saveState(const OutputStream& stream) const {
    if (!onMainThread() || stream.write == nullptr) return false;
    try {
        const std::vector<std::uint8_t> bytes = formats::encodeState(effect->saveState(false));
        // Hosts may write less than asked, so the loop continues from `done`. A zero or negative
        // result, or a count above what was asked, fails the save.
        for (std::size_t done = 0; done < bytes.size();) {
            const std::uint64_t left = bytes.size() - done;
            const std::int64_t written = stream.write(&stream, bytes.data() + done, left);
            if (written <= 0 || static_cast<std::uint64_t>(written) > left) return false;
            done += static_cast<std::size_t>(written);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool PluginInstance::loadState(const InputStream& stream) {
    if (!onMainThread() || stream.read == nullptr) return false;
    const auto parameters = static_cast<std::size_t>(effect->parameterCount());
    const auto programs = static_cast<std::size_t>(effect->programCount());
    try {
        // One byte more than a state of this plug-in holds, so a longer stream shows.
        std::vector<std::uint8_t> bytes(formats::stateSize(parameters, programs) + 1);
        std::size_t got = 0;
        while (got < bytes.size()) {
            const std::uint64_t wanted = bytes.size() - got;
            // A read of zero ends the stream. A negative count, or more bytes than asked, fails
            // the load before anything is decoded.
            const std::int64_t read = stream.read(&stream, bytes.data() + got, wanted);
            if (read == 0) break;
            if (read < 0 || static_cast<std::uint64_t>(read) > wanted) return false;
            got += static_cast<std::size_t>(read);
        }
        // Only the bytes read are decoded, checked against the effect's id and counts. A stream
        // filling the extra byte is longer than any state and is refused.
        const auto state = formats::decodeState(std::span(bytes.data(), got), effect->uniqueId(), parameters, programs);
        if (!state) {
            log(kLogWarning, "refused a saved state that is damaged or not this plug-in's; nothing was changed");
            return false;
        }
        // Restored only after decoding succeeds, so a refused stream leaves the effect as it was.
        effect->restoreState(*state);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool PluginInstance::loadPreset(std::uint32_t locationKind, const char* location, const char* loadKey) {
    if (!onMainThread()) return false;
    // Only presets inside the plug-in are found, keyed by a program number below the program
    // count; every other location kind fails.
    const std::optional<std::int32_t> program =
        locationKind == kPresetLocationPlugin ? programOfLoadKey(loadKey, effect->programCount()) : std::nullopt;
    if (!program) {
        if (services.presetLoad != nullptr) {
            services.presetLoad->onError(host, locationKind, location, loadKey, 0,
                                         "no such preset: the presets are inside the plug-in, keyed by their program number");
        }
        return false;
    }
    // After the program is selected, the host is told the preset loaded, asked to reread values
    // the program changed, and told the state is unsaved.
    effect->selectProgram(*program);
    if (services.presetLoad != nullptr) services.presetLoad->loaded(host, locationKind, location, loadKey);
    if (services.params != nullptr) services.params->rescan(host, kParamRescanValues);
    if (services.state != nullptr) services.state->markDirty(host);
    return true;
}

}  // namespace clap::adapter
