// The C entries of a plug-in instance's record and of its extensions: each
// finds the instance behind the record the host passes (answering the
// interface's error value for a null or foreign one) and calls its method.
#include <cstring>

#include "clap/plugin_descriptor.h"
#include "clap/plugin_instance.h"

namespace clap::adapter {

namespace {

// Answers what `call` answers for the instance behind `plugin`, or `fallback`.
template <class Result, class Call>
Result withInstance(const Plugin* plugin, Result fallback, Call&& call) {
    // The fallback is what the host gets for a null or foreign record; the call is not made then.
    PluginInstance* instance = PluginInstance::of(plugin);
    return instance != nullptr ? call(*instance) : fallback;
}

// Runs `call` on the instance behind `plugin`, if there is one.
template <class Call>
void onInstance(const Plugin* plugin, Call&& call) {
    if (PluginInstance* instance = PluginInstance::of(plugin)) call(*instance);
}

// Each entry below forwards to the instance's method of the same purpose, answering false, 0 or
// null when there is no instance.
bool CLAP_CALL init(const Plugin* plugin) {
    return withInstance(plugin, false, [](PluginInstance& self) { return self.init(); });
}
void CLAP_CALL destroy(const Plugin* plugin) {
    // Destroying an active instance is the host's mistake; it is switched off first.
    onInstance(plugin, [](PluginInstance& self) { self.deactivate(); });
    // Deleting a null pointer does nothing, so a null or foreign record frees nothing.
    delete PluginInstance::of(plugin);
}
bool CLAP_CALL activate(const Plugin* plugin, double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames) {
    return withInstance(plugin, false, [&](PluginInstance& self) { return self.activate(sampleRate, minFrames, maxFrames); });
}
void CLAP_CALL deactivate(const Plugin* plugin) {
    onInstance(plugin, [](PluginInstance& self) { self.deactivate(); });
}
bool CLAP_CALL startProcessing(const Plugin* plugin) {
    return withInstance(plugin, false, [](PluginInstance& self) { return self.startProcessing(); });
}
void CLAP_CALL stopProcessing(const Plugin* plugin) {
    onInstance(plugin, [](PluginInstance& self) { self.stopProcessing(); });
}
// The effects keep nothing that could be cleared without allocating, so a
// reset leaves them as they are.
void CLAP_CALL reset(const Plugin*) {}
ProcessStatus CLAP_CALL process(const Plugin* plugin, const Process* block) {
    // Checked before the instance is looked up, because the call dereferences the block.
    if (block == nullptr) return kProcessError;
    return withInstance(plugin, ProcessStatus{kProcessError}, [&](PluginInstance& self) { return self.process(*block); });
}
const void* CLAP_CALL getExtension(const Plugin* plugin, const char* id) {
    return withInstance(plugin, static_cast<const void*>(nullptr),
                        [&](PluginInstance& self) { return self.extension(id); });
}
void CLAP_CALL onMainThread(const Plugin*) {}  // the plug-in asks for no callbacks

// Parameter entries reject null out-pointers themselves, so the instance's methods always receive
// references.
std::uint32_t CLAP_CALL parameterCount(const Plugin* plugin) {
    return withInstance(plugin, 0u, [](PluginInstance& self) { return self.parameterCount(); });
}
bool CLAP_CALL parameterInfo(const Plugin* plugin, std::uint32_t index, ParamInfo* info) {
    if (info == nullptr) return false;
    return withInstance(plugin, false, [&](PluginInstance& self) { return self.parameterInfo(index, *info); });
}
bool CLAP_CALL parameterValue(const Plugin* plugin, Id id, double* value) {
    if (value == nullptr) return false;
    return withInstance(plugin, false, [&](PluginInstance& self) { return self.parameterValue(id, *value); });
}
bool CLAP_CALL valueToText(const Plugin* plugin, Id id, double value, char* text, std::uint32_t capacity) {
    return withInstance(plugin, false,
                        [&](PluginInstance& self) { return self.valueToText(id, value, text, capacity); });
}
bool CLAP_CALL textToValue(const Plugin* plugin, Id id, const char* text, double* value) {
    if (value == nullptr) return false;
    return withInstance(plugin, false, [&](PluginInstance& self) { return self.textToValue(id, text, *value); });
}
// A flush is one of the two calls, with process, in which the instance may hand the host events,
// such as the editor's queued gestures.
void CLAP_CALL flush(const Plugin* plugin, const InputEvents* in, const OutputEvents* out) {
    onInstance(plugin, [&](PluginInstance& self) { self.flush(in, out); });
}
// The extension tables are constant and live as long as the library, so extension can hand out
// their addresses. Their entries go in the declared field order of each record.
constexpr PluginParams kParams{parameterCount, parameterInfo, parameterValue, valueToText, textToValue, flush};

// This overloads the entry of the same name by its parameter type. The audio-port calls answer
// only on the main thread, and a missing instance counts as off it.
bool onMainThread(const PluginInstance* instance) { return instance != nullptr && instance->onMainThread(); }

// The direction is ignored because there is exactly one port each way.
std::uint32_t CLAP_CALL portCount(const Plugin* plugin, bool) {
    return onMainThread(PluginInstance::of(plugin)) ? 1 : 0;
}
// One main port each way: a mono input and a stereo output.
bool CLAP_CALL portInfo(const Plugin* plugin, std::uint32_t index, bool isInput, AudioPortInfo* info) {
    if (!onMainThread(PluginInstance::of(plugin)) || info == nullptr || index != 0) return false;
    *info = AudioPortInfo{};
    info->id = 0;
    std::strcpy(info->name, isInput ? "Input" : "Output");
    info->flags = kAudioPortIsMain;
    info->channelCount = isInput ? 1 : 2;
    info->portType = isInput ? port_type::kMono : port_type::kStereo;
    // No in-place pairing, since a mono input and a stereo output cannot share one buffer.
    info->inPlacePair = kInvalidId;
    return true;
}
constexpr PluginAudioPorts kAudioPorts{portCount, portInfo};

bool CLAP_CALL saveState(const Plugin* plugin, const OutputStream* stream) {
    if (stream == nullptr) return false;
    return withInstance(plugin, false, [&](PluginInstance& self) { return self.saveState(*stream); });
}
bool CLAP_CALL loadState(const Plugin* plugin, const InputStream* stream) {
    if (stream == nullptr) return false;
    return withInstance(plugin, false, [&](PluginInstance& self) { return self.loadState(*stream); });
}
constexpr PluginState kState{saveState, loadState};

std::uint32_t CLAP_CALL latency(const Plugin* plugin) {
    // The latency is a fixed fact of the library rather than of the instance; the instance is
    // looked up only so that a foreign record gets 0.
    return PluginInstance::of(plugin) != nullptr ? static_cast<std::uint32_t>(kFacts.latencySamples) : 0;
}
constexpr PluginLatency kLatency{latency};

std::uint32_t CLAP_CALL tail(const Plugin* plugin) {
    // Unlike latency, the tail is asked of the instance.
    return withInstance(plugin, 0u, [](PluginInstance& self) { return self.tail(); });
}
constexpr PluginTail kTail{tail};

bool CLAP_CALL loadPreset(const Plugin* plugin, std::uint32_t kind, const char* location, const char* key) {
    return withInstance(plugin, false, [&](PluginInstance& self) { return self.loadPreset(kind, location, key); });
}
constexpr PluginPresetLoad kPresetLoad{loadPreset};

bool CLAP_CALL guiApiSupported(const Plugin* plugin, const char* api, bool floating) {
    return withInstance(plugin, false, [&](PluginInstance& self) { return self.guiApiSupported(api, floating); });
}
// The answer depends only on the platform the library was built for: Win32 on Windows, X11
// elsewhere. It is never floating, matching guiSetTransient's refusal.
bool CLAP_CALL guiPreferredApi(const Plugin* plugin, const char** api, bool* floating) {
    if (PluginInstance::of(plugin) == nullptr || api == nullptr || floating == nullptr) return false;
#if defined(_WIN32)
    *api = window_api::kWin32;
#else
    *api = window_api::kX11;
#endif
    *floating = false;
    return true;
}
bool CLAP_CALL guiCreate(const Plugin* plugin, const char* api, bool floating) {
    return withInstance(plugin, false, [&](PluginInstance& self) { return self.createGui(api, floating); });
}
void CLAP_CALL guiDestroy(const Plugin* plugin) {
    onInstance(plugin, [](PluginInstance& self) { self.destroyGui(); });
}
// The editor draws at one size; scaling comes later.
bool CLAP_CALL guiSetScale(const Plugin* plugin, double scale) {
    return withInstance(plugin, false, [&](PluginInstance& self) { return self.setGuiScale(scale); });
}
bool CLAP_CALL guiGetSize(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
    if (width == nullptr || height == nullptr) return false;
    return withInstance(plugin, false, [&](PluginInstance& self) { return self.guiSize(*width, *height); });
}
// The editor never resizes, so the host can neither get hints nor have a size adjusted.
bool CLAP_CALL guiCanResize(const Plugin*) { return false; }
bool CLAP_CALL guiResizeHints(const Plugin*, GuiResizeHints*) { return false; }
bool CLAP_CALL guiAdjustSize(const Plugin*, std::uint32_t*, std::uint32_t*) { return false; }
// Only the size it has.
bool CLAP_CALL guiSetSize(const Plugin* plugin, std::uint32_t width, std::uint32_t height) {
    // The call succeeds only when the host asks for exactly the size the instance reports; if that
    // size cannot be read, the call fails.
    return withInstance(plugin, false, [&](PluginInstance& self) {
        std::uint32_t ownWidth = 0, ownHeight = 0;
        return self.guiSize(ownWidth, ownHeight) && width == ownWidth && height == ownHeight;
    });
}
bool CLAP_CALL guiSetParent(const Plugin* plugin, const Window* window) {
    // A null window is refused before the instance is looked up.
    if (window == nullptr) return false;
    return withInstance(plugin, false, [&](PluginInstance& self) { return self.setGuiParent(*window); });
}
bool CLAP_CALL guiSetTransient(const Plugin*, const Window*) { return false; }  // never floating
void CLAP_CALL guiSuggestTitle(const Plugin*, const char*) {}
// The editor shows and hides with the host's window it is embedded in.
bool CLAP_CALL guiShow(const Plugin* plugin) {
    return withInstance(plugin, false, [](PluginInstance& self) { return self.guiOpen(); });
}
// Hiding answers exactly what showing does, because the editor follows the host's window.
bool CLAP_CALL guiHide(const Plugin* plugin) { return guiShow(plugin); }
constexpr PluginGui kGui{guiApiSupported, guiPreferredApi, guiCreate,    guiDestroy,      guiSetScale,
                         guiGetSize,      guiCanResize,    guiResizeHints, guiAdjustSize, guiSetSize,
                         guiSetParent,    guiSetTransient, guiSuggestTitle, guiShow,      guiHide};

// Timer IDs are passed through unchanged; the instance decides which of its timers fired.
void CLAP_CALL onTimer(const Plugin* plugin, Id timer) {
    onInstance(plugin, [&](PluginInstance& self) { self.onTimer(timer); });
}
constexpr PluginTimerSupport kTimerSupport{onTimer};

#if !defined(_WIN32)
// The flags argument is dropped; the instance learns only which descriptor the host reports.
void CLAP_CALL onDescriptor(const Plugin* plugin, int descriptor, std::uint32_t) {
    onInstance(plugin, [&](PluginInstance& self) { self.onDescriptor(descriptor); });
}
constexpr PluginPosixFdSupport kPosixFdSupport{onDescriptor};
#endif

// Both strings must be non-null; extension rejects a null id before any comparison.
bool is(const char* id, const char* wanted) { return std::strcmp(id, wanted) == 0; }

}  // namespace

// The record carries the instance as its plugin data along with the shared descriptor. Its entries
// follow the declared field order of Plugin.
Plugin makeRecord(PluginInstance* instance) {
    return Plugin{&pluginDescriptor(), instance, init,     destroy,         activate,     deactivate,
                  startProcessing,     stopProcessing, reset, process, getExtension, onMainThread};
}

const void* PluginInstance::extension(const char* id) const {
    // No extension is offered before init succeeds, and a null id gets null.
    if (!initialised || id == nullptr) return nullptr;
    if (is(id, extensions::kParams)) return &kParams;
    if (is(id, extensions::kAudioPorts)) return &kAudioPorts;
    if (is(id, extensions::kState)) return &kState;
    if (is(id, extensions::kLatency)) return &kLatency;
    if (is(id, extensions::kTail)) return &kTail;
    // Hosts asking under the draft ID get the same table as those using the final ID.
    if (is(id, extensions::kPresetLoad) || is(id, extensions::kPresetLoadDraft)) return &kPresetLoad;
    // The editor, timer and descriptor extensions exist only for effects that have an editor, so
    // an editorless effect answers null for them.
    if (!effect->hasEditor()) return nullptr;
    if (is(id, extensions::kGui)) return &kGui;
    if (is(id, extensions::kTimerSupport)) return &kTimerSupport;
#if !defined(_WIN32)
    if (is(id, extensions::kPosixFdSupport)) return &kPosixFdSupport;
#endif
    return nullptr;
}

}  // namespace clap::adapter
