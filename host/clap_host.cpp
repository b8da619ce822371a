/*
 * Presents a CLAP plug-in to vsthost as a VST 2 `AEffect`: `open` checks and initialises the
 * library's entry, creates the factory's first plug-in, gathers its extensions and presets, and
 * fills the proxy record whose static callbacks forward to `dispatch`, `processReplacing`,
 * `setParameter` and `getParameter`. Parameter changes wait in `pendingChanges`, sorted by frame
 * offset. `processReplacing` cuts each call into pieces no longer than `blockSize` and hands each
 * piece the changes that fall into it; `flushEvents` delivers them outside processing instead. The
 * plug-in's calls into the host find the `ClapHost` through `hostData` and mostly set state, such
 * as flags, timers and watched descriptors, which `runLoop` serves when `effEditIdle` arrives.
 */
#include "host/clap_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "clap/clap_preset_discovery.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <poll.h>
#include <pthread.h>
#endif

namespace host {

using namespace std::chrono;

namespace {

// Fills two of the text fields of the host record and of the preset indexer.
constexpr const char* kHostName = "vsthost";
constexpr const char* kHostVersion = "1";
// Answered to `effGetVstVersion`.
constexpr vst2::IntPtr kVst2Version = 2400;
// The proxy writes at most this many bytes of text, 0 included: vsthost's
// and the bridge's text buffers are larger.
constexpr std::size_t kProxyTextBytes = 64;
// Value events a block or flush takes at most; a host that sets more
// parameters than this between two blocks flushes the rest first.
constexpr std::size_t kMaxPendingChanges = 1024;

// A null record yields null, which `answer` and `tell` turn into their fallback; otherwise
// `hostData` holds the `ClapHost` the constructor stored there.
ClapHost* hostOf(const clap::Host* record) {
    return record != nullptr ? static_cast<ClapHost*>(record->hostData) : nullptr;
}

// The value the constructor records as `ownThread` and `isOwnThread` compares against.
std::uintptr_t currentThread() {
#if defined(_WIN32)
    return GetCurrentThreadId();
#else
    return static_cast<std::uintptr_t>(pthread_self());
#endif
}

// The host's extension tables: each entry finds this host through hostData.
template <class Result, class Call>
Result answer(const clap::Host* record, Result fallback, Call&& call) {
    // Returns `fallback` without calling `call` when the record leads to no host.
    ClapHost* self = hostOf(record);
    return self != nullptr ? call(*self) : fallback;
}

// Like `answer` for calls that return nothing: a record without a host is ignored.
template <class Call>
void tell(const clap::Host* record, Call&& call) {
    if (ClapHost* self = hostOf(record)) call(*self);
}

const void* CLAP_CALL hostGetExtension(const clap::Host* record, const char* id) {
    return answer(record, static_cast<const void*>(nullptr), [&](ClapHost& self) { return self.hostExtension(id); });
}
// Restart and process requests have no effect here.
void CLAP_CALL hostRequestRestart(const clap::Host*) {}
void CLAP_CALL hostRequestProcess(const clap::Host*) {}
// Only sets a flag; `runLoop` later calls the plug-in's `onMainThread`.
void CLAP_CALL hostRequestCallback(const clap::Host* record) {
    tell(record, [](ClapHost& self) { self.requestCallback(); });
}

bool CLAP_CALL isMainThread(const clap::Host* record) {
    return answer(record, false, [](ClapHost& self) { return self.isMainThread(); });
}
bool CLAP_CALL isAudioThread(const clap::Host* record) {
    return answer(record, false, [](ClapHost& self) { return self.isAudioThread(); });
}
// Handed out by `hostExtension` under the thread-check id.
constexpr clap::HostThreadCheck kThreadCheck{isMainThread, isAudioThread};

// Rescans and clears are accepted and ignored.
void CLAP_CALL rescanParameters(const clap::Host*, std::uint32_t) {}  // values are read when shown
void CLAP_CALL clearParameter(const clap::Host*, clap::Id, std::uint32_t) {}
// Only sets a flag; the next `runLoop` performs the flush.
void CLAP_CALL requestFlush(const clap::Host* record) {
    tell(record, [](ClapHost& self) { self.requestFlush(); });
}
constexpr clap::HostParams kParams{rescanParameters, clearParameter, requestFlush};

// A null id pointer is refused here, so `ClapHost::registerTimer` can always write the new id.
bool CLAP_CALL registerTimer(const clap::Host* record, std::uint32_t periodMs, clap::Id* id) {
    if (id == nullptr) return false;
    return answer(record, false, [&](ClapHost& self) { return self.registerTimer(periodMs, *id); });
}
bool CLAP_CALL unregisterTimer(const clap::Host* record, clap::Id id) {
    return answer(record, false, [&](ClapHost& self) { return self.unregisterTimer(id); });
}
constexpr clap::HostTimerSupport kTimerSupport{registerTimer, unregisterTimer};

bool CLAP_CALL registerDescriptor(const clap::Host* record, int descriptor, std::uint32_t flags) {
    return answer(record, false, [&](ClapHost& self) { return self.registerDescriptor(descriptor, flags); });
}
bool CLAP_CALL modifyDescriptor(const clap::Host* record, int descriptor, std::uint32_t flags) {
    return answer(record, false, [&](ClapHost& self) { return self.modifyDescriptor(descriptor, flags); });
}
bool CLAP_CALL unregisterDescriptor(const clap::Host* record, int descriptor) {
    return answer(record, false, [&](ClapHost& self) { return self.unregisterDescriptor(descriptor); });
}
// `hostExtension` hands out this table only on non-Windows builds, hence the attribute.
[[maybe_unused]] constexpr clap::HostPosixFdSupport kPosixFdSupport{registerDescriptor, modifyDescriptor,
                                                                    unregisterDescriptor};

void CLAP_CALL resizeHintsChanged(const clap::Host*) {}
// Bounds are checked by `ClapHost::requestResize`, which needs a `sizeWindow` action.
bool CLAP_CALL requestResize(const clap::Host* record, std::uint32_t width, std::uint32_t height) {
    return answer(record, false, [&](ClapHost& self) { return self.requestResize(width, height); });
}
bool CLAP_CALL requestShow(const clap::Host*) { return true; }  // the editor is shown while open
// Hiding on request is refused.
bool CLAP_CALL requestHide(const clap::Host*) { return false; }
void CLAP_CALL guiClosed(const clap::Host*, bool) {}
constexpr clap::HostGui kGui{resizeHintsChanged, requestResize, requestShow, requestHide, guiClosed};

// Of the failure's details only the message reaches the host.
void CLAP_CALL presetFailed(const clap::Host* record, std::uint32_t, const char*, const char*, std::int32_t,
                            const char* message) {
    tell(record, [&](ClapHost& self) { self.presetFailed(message); });
}
void CLAP_CALL presetLoaded(const clap::Host* record, std::uint32_t kind, const char* location, const char* key) {
    tell(record, [&](ClapHost& self) { self.presetLoaded(kind, location, key); });
}
constexpr clap::HostPresetLoad kPresetLoad{presetFailed, presetLoaded};

// Dirty marks are ignored.
void CLAP_CALL markDirty(const clap::Host*) {}  // vsthost keeps no project
constexpr clap::HostState kState{markDirty};
void CLAP_CALL latencyChanged(const clap::Host*) {}  // read again at each activation
constexpr clap::HostLatency kLatency{latencyChanged};
void CLAP_CALL tailChanged(const clap::Host*) {}
constexpr clap::HostTail kTail{tailChanged};

void CLAP_CALL logMessage(const clap::Host* record, std::int32_t severity, const char* message) {
    tell(record, [&](ClapHost& self) { self.log(severity, message); });
}
constexpr clap::HostLog kLog{logMessage};

// The value events waiting for the next block or flush, as the plug-in reads them.
std::uint32_t CLAP_CALL pendingCount(const clap::InputEvents* list) {
    return static_cast<std::uint32_t>(static_cast<const std::vector<clap::EventParamValue>*>(list->context)->size());
}
// The header begins each value event, so the plug-in reads the whole event through it; an index
// past the end answers null.
const clap::EventHeader* CLAP_CALL pendingAt(const clap::InputEvents* list, std::uint32_t index) {
    const auto& events = *static_cast<const std::vector<clap::EventParamValue>*>(list->context);
    return index < events.size() ? &events[index].header : nullptr;
}

// `context` is the `ClapHost`; a null event is refused, any other is handed to `takeOutputEvent`,
// which accepts every event.
bool CLAP_CALL pushOutputEvent(const clap::OutputEvents* list, const clap::EventHeader* event) {
    return event != nullptr && static_cast<ClapHost*>(list->context)->takeOutputEvent(*event);
}

// Collects what a preset provider declares and lists.
struct PresetCollector {
    // Points at `presetList`; each preset that `beginPreset` starts is appended here.
    std::vector<ClapHost::Preset>* presets;
    // The plug-in's own id, compared with the ids a preset names.
    const char* pluginId;
    // Filled by `declareLocation` while a provider initialises, and read afterwards by
    // `discoverPresets`.
    std::vector<std::pair<std::uint32_t, std::string>> pluginLocations{};  // kind, location
    // The kind and location now being read; `beginPreset` copies both into each new preset.
    std::uint32_t kind = 0;
    std::string location{};
    // Set and cleared by `addPluginId`, acted on by `dropForeignPreset`.
    bool foreign = false;  // the preset being listed belongs to another plug-in
};

PresetCollector& collectorOf(const clap::PresetIndexer* indexer) {
    return *static_cast<PresetCollector*>(indexer->indexerData);
}
PresetCollector& collectorOf(const clap::PresetMetadataReceiver* receiver) {
    return *static_cast<PresetCollector*>(receiver->receiverData);
}

// File types and sound packs are accepted but not kept.
bool CLAP_CALL declareFiletype(const clap::PresetIndexer*, const clap::PresetFiletype*) { return true; }
// vsthost lists the presets inside the library; it crawls no folders.
bool CLAP_CALL declareLocation(const clap::PresetIndexer* indexer, const clap::PresetLocation* location) {
    // A null location is refused; locations of any kind but the plug-in's own are accepted and
    // dropped, and a null location text is kept as empty, which `discoverPresets` turns back into
    // null.
    if (location == nullptr) return false;
    if (location->kind == clap::kPresetLocationPlugin) {
        collectorOf(indexer).pluginLocations.emplace_back(location->kind,
                                                          location->location != nullptr ? location->location : "");
    }
    return true;
}
bool CLAP_CALL declareSoundpack(const clap::PresetIndexer*, const clap::PresetSoundpack*) { return true; }
// The indexer offers no extensions.
const void* CLAP_CALL indexerExtension(const clap::PresetIndexer*, const char*) { return nullptr; }

// Removes the last preset when it was flagged foreign. It runs before each new preset and after
// each location, so a flagged preset never remains: with presets A, B (another plug-in's id), C,
// starting C pops B.
void dropForeignPreset(PresetCollector& collector) {
    if (collector.foreign && !collector.presets->empty()) collector.presets->pop_back();
    collector.foreign = false;
}

// Metadata errors are only reported on standard error; a null message prints as "error".
void CLAP_CALL metadataError(const clap::PresetMetadataReceiver*, std::int32_t, const char* message) {
    std::fprintf(stderr, "vsthost: preset discovery: %s\n", message != nullptr ? message : "error");
}
// Settles the previous preset before appending the new one; null names and keys become empty
// strings.
bool CLAP_CALL beginPreset(const clap::PresetMetadataReceiver* receiver, const char* name, const char* key) {
    PresetCollector& collector = collectorOf(receiver);
    dropForeignPreset(collector);
    collector.presets->push_back(
        {name != nullptr ? name : "", key != nullptr ? key : "", collector.kind, collector.location});
    return true;
}
// Ids of other ABIs and incomplete ids leave the flag as it was; each CLAP id sets it anew, so the
// last CLAP id given decides, and a preset naming none counts as the plug-in's own.
void CLAP_CALL addPluginId(const clap::PresetMetadataReceiver* receiver, const clap::UniversalPluginId* id) {
    PresetCollector& collector = collectorOf(receiver);
    if (id == nullptr || id->abi == nullptr || id->id == nullptr || std::strcmp(id->abi, "clap") != 0) return;
    if (std::strcmp(id->id, collector.pluginId) != 0) collector.foreign = true;
    else collector.foreign = false;
}
// All other metadata is dropped; `ignoreText` fills several of the receiver's text slots.
void CLAP_CALL ignoreText(const clap::PresetMetadataReceiver*, const char*) {}
void CLAP_CALL ignoreFlags(const clap::PresetMetadataReceiver*, std::uint32_t) {}
void CLAP_CALL ignoreTimestamps(const clap::PresetMetadataReceiver*, clap::Timestamp, clap::Timestamp) {}
void CLAP_CALL ignoreExtraInfo(const clap::PresetMetadataReceiver*, const char*, const char*) {}

// An output stream that appends to a byte vector.
std::int64_t CLAP_CALL appendBytes(const clap::OutputStream* stream, const void* data, std::uint64_t size) {
    auto& bytes = *static_cast<std::vector<char>*>(stream->context);
    const auto* first = static_cast<const char*>(data);
    bytes.insert(bytes.end(), first, first + size);
    return static_cast<std::int64_t>(size);
}

// An input stream over bytes; `context` points at the reader's position.
struct ByteReader {
    const char* data;
    std::size_t size;
    std::size_t at = 0;
};
// Copies at most the remaining bytes and answers their count, so 0 means end of data: with `size`
// 10 and `at` 8, a request for 4 copies 2 and a later request copies 0.
std::int64_t CLAP_CALL readBytes(const clap::InputStream* stream, void* buffer, std::uint64_t size) {
    auto& reader = *static_cast<ByteReader*>(stream->context);
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, reader.size - reader.at));
    std::memcpy(buffer, reader.data + reader.at, count);
    reader.at += count;
    return static_cast<std::int64_t>(count);
}

// A null id never matches.
bool is(const char* id, const char* wanted) { return id != nullptr && std::strcmp(id, wanted) == 0; }

}  // namespace

// Case-insensitive check for a ".clap" ending, so "Synth.CLAP" passes; paths shorter than five
// characters fail.
bool isClapLibrary(const std::string& path) {
    if (path.size() < 5) return false;
    std::string suffix = path.substr(path.size() - 5);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    return suffix == ".clap";
}

// The window API asked for everywhere: Win32 on Windows, X11 elsewhere.
const char* ClapHost::windowApi() {
#if defined(_WIN32)
    return clap::window_api::kWin32;
#else
    return clap::window_api::kX11;
#endif
}

// The host record's `hostData` is `this`, which `hostOf` relies on. `queueChange` keeps
// `pendingChanges` at or below `kMaxPendingChanges` and `pieceChanges` copies part of it, so with
// this reserve neither vector reallocates while processing.
ClapHost::ClapHost(const clap::PluginEntry* pluginEntry) : entry(pluginEntry), ownThread(currentThread()) {
    hostRecord = {clap::kInterfaceVersion, this,          kHostName,          kHostName,         "",
                  kHostVersion,           hostGetExtension, hostRequestRestart, hostRequestProcess, hostRequestCallback};
    pendingChanges.reserve(kMaxPendingChanges);
    pieceChanges.reserve(kMaxPendingChanges);
}

// Each failure sets `error` to a reason and answers null. Once `self` exists, a failure destroys
// it, so the destructor calls `deinit` to balance `init`, and `destroy` too once `instance` is
// set; closing and deactivating do nothing then, as nothing has been opened or activated.
std::unique_ptr<ClapHost> ClapHost::open(const clap::PluginEntry* entry, const std::string& path, std::string& error) {
    if (entry == nullptr || entry->init == nullptr || entry->deinit == nullptr || entry->getFactory == nullptr) {
        error = "its CLAP entry 'clap_entry' lacks its functions";
        return nullptr;
    }
    // Major version 0 is refused before `init` runs.
    if (entry->clapVersion.major < 1) {
        error = "it was built for CLAP " + std::to_string(entry->clapVersion.major) + "." +
                std::to_string(entry->clapVersion.minor) + ", a development version no host loads";
        return nullptr;
    }
    if (!entry->init(path.c_str())) {
        error = "its CLAP entry refused to initialise";
        return nullptr;
    }
    std::unique_ptr<ClapHost> self(new ClapHost(entry));
    const auto* factory = static_cast<const clap::PluginFactory*>(entry->getFactory(clap::kPluginFactoryId));
    if (factory == nullptr || factory->getPluginCount == nullptr || factory->getPluginDescriptor == nullptr ||
        factory->createPlugin == nullptr) {
        error = "it offers no CLAP plug-in factory";
        return nullptr;
    }
    // Only the first descriptor is used; `libraryPlugins` keeps the count the factory reports.
    self->libraryPlugins = factory->getPluginCount(factory);
    const clap::PluginDescriptor* descriptor =
        self->libraryPlugins > 0 ? factory->getPluginDescriptor(factory, 0) : nullptr;
    if (descriptor == nullptr || descriptor->id == nullptr) {
        error = "it holds no CLAP plug-in";
        return nullptr;
    }
    const clap::Plugin* plugin = factory->createPlugin(factory, &self->hostRecord, descriptor->id);
    if (plugin == nullptr || plugin->init == nullptr || plugin->destroy == nullptr || plugin->desc == nullptr) {
        error = "its factory made no plug-in '" + std::string(descriptor->id) + "'";
        return nullptr;
    }
    self->instance = plugin;
    if (!plugin->init(plugin)) {
        error = "plug-in '" + std::string(descriptor->id) + "' refused to initialise";
        return nullptr;
    }
    // Each extension may come back null; later code checks the ones it uses before calling them.
    const auto extension = [plugin](const char* id) { return plugin->getExtension(plugin, id); };
    PluginExtensions& offered = self->offered;
    offered.params = static_cast<const clap::PluginParams*>(extension(clap::extensions::kParams));
    offered.audioPorts = static_cast<const clap::PluginAudioPorts*>(extension(clap::extensions::kAudioPorts));
    offered.state = static_cast<const clap::PluginState*>(extension(clap::extensions::kState));
    offered.latency = static_cast<const clap::PluginLatency*>(extension(clap::extensions::kLatency));
    offered.tail = static_cast<const clap::PluginTail*>(extension(clap::extensions::kTail));
    offered.gui = static_cast<const clap::PluginGui*>(extension(clap::extensions::kGui));
    offered.timers = static_cast<const clap::PluginTimerSupport*>(extension(clap::extensions::kTimerSupport));
    offered.descriptors = static_cast<const clap::PluginPosixFdSupport*>(extension(clap::extensions::kPosixFdSupport));
    offered.presetLoad = static_cast<const clap::PluginPresetLoad*>(extension(clap::extensions::kPresetLoad));
    // Falls back to the draft id of preset loading.
    if (offered.presetLoad == nullptr) {
        offered.presetLoad = static_cast<const clap::PluginPresetLoad*>(extension(clap::extensions::kPresetLoadDraft));
    }
    // Presets come first because `fillRecord` takes `numPrograms` from `presetList`.
    self->discoverPresets();
    self->fillRecord();
    return self;
}

// The editor is destroyed and the plug-in deactivated before `destroy`, and `deinit` runs last.
ClapHost::~ClapHost() {
    if (instance != nullptr) {
        closeGui();
        deactivate();
        instance->destroy(instance);
    }
    entry->deinit();
}

bool ClapHost::isOwnThread() const { return currentThread() == ownThread; }

// The own thread counts as the main thread only outside `process`, `startProcessing`,
// `stopProcessing` and active flushes, during which `inAudioCall` is set.
bool ClapHost::isMainThread() const { return isOwnThread() && !inAudioCall; }

// Unknown or null ids answer null; descriptor support is offered only off Windows, and preset
// loading under both its stable and its draft id.
const void* ClapHost::hostExtension(const char* id) const {
    if (is(id, clap::extensions::kThreadCheck)) return &kThreadCheck;
    if (is(id, clap::extensions::kParams)) return &kParams;
    if (is(id, clap::extensions::kTimerSupport)) return &kTimerSupport;
#if !defined(_WIN32)
    if (is(id, clap::extensions::kPosixFdSupport)) return &kPosixFdSupport;
#endif
    if (is(id, clap::extensions::kGui)) return &kGui;
    if (is(id, clap::extensions::kPresetLoad) || is(id, clap::extensions::kPresetLoadDraft)) return &kPresetLoad;
    if (is(id, clap::extensions::kState)) return &kState;
    if (is(id, clap::extensions::kLatency)) return &kLatency;
    if (is(id, clap::extensions::kTail)) return &kTail;
    if (is(id, clap::extensions::kLog)) return &kLog;
    return nullptr;
}

// Presets come from the preset discovery factory, stable id first, draft id second; without one,
// or without its three functions, `presetList` stays empty.
void ClapHost::discoverPresets() {
    const auto* factory =
        static_cast<const clap::PresetDiscoveryFactory*>(entry->getFactory(clap::kPresetDiscoveryFactoryId));
    if (factory == nullptr) {
        factory =
            static_cast<const clap::PresetDiscoveryFactory*>(entry->getFactory(clap::kPresetDiscoveryFactoryDraftId));
    }
    if (factory == nullptr || factory->count == nullptr || factory->getDescriptor == nullptr ||
        factory->create == nullptr) {
        return;
    }
    // `pluginId` comes from the plug-in's descriptor, which `open` requires to be non-null.
    PresetCollector collector{&presetList, instance->desc->id};
    const clap::PresetIndexer indexer{clap::kInterfaceVersion, kHostName,       kHostName,        "",
                                      kHostVersion,           &collector,      declareFiletype,  declareLocation,
                                      declareSoundpack,       indexerExtension};
    const clap::PresetMetadataReceiver receiver{&collector,       metadataError, beginPreset,
                                                addPluginId,      ignoreText,    ignoreFlags,
                                                ignoreText,       ignoreText,    ignoreTimestamps,
                                                ignoreText,       ignoreExtraInfo};
    // Each provider is created, initialised, asked for metadata on each location of the plug-in
    // kind it declared, and destroyed.
    const std::uint32_t providers = factory->count(factory);
    for (std::uint32_t p = 0; p < providers; ++p) {
        const clap::PresetProviderDescriptor* descriptor = factory->getDescriptor(factory, p);
        const clap::PresetProvider* provider =
            descriptor != nullptr && descriptor->id != nullptr ? factory->create(factory, &indexer, descriptor->id)
                                                               : nullptr;
        if (provider == nullptr) continue;
        // Cleared before `init`, where the provider declares its locations, so each provider reads
        // only its own.
        collector.pluginLocations.clear();
        if (provider->init != nullptr && provider->init(provider) && provider->getMetadata != nullptr) {
            for (const auto& [kind, location] : collector.pluginLocations) {
                collector.kind = kind;
                collector.location = location;
                // An empty location is passed as null, the form `declareLocation` stored as empty.
                provider->getMetadata(provider, kind, location.empty() ? nullptr : location.c_str(), &receiver);
                // A foreign last preset of this location is settled before the next location
                // starts.
                dropForeignPreset(collector);
            }
        }
        // Destroyed even when `init` failed or offered no metadata.
        if (provider->destroy != nullptr) provider->destroy(provider);
    }
}

// `object` lets the static proxy callbacks find this host. Only the replacing process callback is
// set, programs count the discovered presets, and parameters count what the params extension
// reports, or 0 without it.
void ClapHost::fillRecord() {
    proxy.magic = vst2::kEffectMagic;
    proxy.object = this;
    proxy.dispatcher = &ClapHost::proxyDispatcher;
    proxy.processReplacing = &ClapHost::proxyProcessReplacing;
    proxy.setParameter = &ClapHost::proxySetParameter;
    proxy.getParameter = &ClapHost::proxyGetParameter;
    proxy.ioRatio = 1.0f;
    proxy.numPrograms = static_cast<std::int32_t>(presetList.size());
    proxy.numParams = offered.params != nullptr ? static_cast<std::int32_t>(offered.params->count(instance)) : 0;
    // The channels of the first (main) port each way.
    for (const bool input : {true, false}) {
        clap::AudioPortInfo port{};
        // Only port 0 of each direction is read, and only when the plug-in reports at least one
        // port; otherwise that side has 0 channels.
        const bool found = offered.audioPorts != nullptr && offered.audioPorts->count(instance, input) > 0 &&
                           offered.audioPorts->get(instance, 0, input, &port);
        (input ? proxy.numInputs : proxy.numOutputs) = found ? static_cast<std::int32_t>(port.channelCount) : 0;
    }
    proxy.flags = vst2::effFlagsCanReplacing;
    // The editor flag needs the platform's window API in embedded (not floating) form, the same
    // check `ensureGui` makes.
    if (offered.gui != nullptr && offered.gui->isApiSupported(instance, windowApi(), false)) {
        proxy.flags |= vst2::effFlagsHasEditor;
    }
    // Chunks are served by the state extension in `getChunk` and `setChunk`.
    if (offered.state != nullptr) proxy.flags |= vst2::effFlagsProgramChunks;
}

// Does nothing when already active. Activation uses the current `sampleRate` and `blockSize` as
// the largest block, at least 1 frame; a refusal leaves the plug-in inactive. Latency is read
// again after every activation.
bool ClapHost::activate() {
    if (active) return true;
    if (!instance->activate(instance, sampleRate, 1, blockSize)) return false;
    active = true;
    if (offered.latency != nullptr) proxy.initialDelay = static_cast<std::int32_t>(offered.latency->get(instance));
    // `inAudioCall` makes `isMainThread` answer false while the plug-in starts processing.
    inAudioCall = true;
    instance->startProcessing(instance);
    inAudioCall = false;
    return true;
}

// Undoes `activate` in reverse order: processing stops before the plug-in deactivates.
void ClapHost::deactivate() {
    if (!active) return;
    inAudioCall = true;
    instance->stopProcessing(instance);
    inAudioCall = false;
    instance->deactivate(instance);
    active = false;
}

void ClapHost::processReplacing(float** inputs, float** outputs, std::int32_t frames) {
    if (frames <= 0) return;
    // At least one channel each way is assumed, so `inputs` and `outputs` must each hold at least
    // one channel even when a side has 0 ports.
    const auto inputCount = static_cast<std::uint32_t>(std::max(proxy.numInputs, 1));
    const auto outputCount = static_cast<std::uint32_t>(std::max(proxy.numOutputs, 1));
    // Zeroes every output channel from frame `from` to the end of the call.
    const auto silence = [&](std::int32_t from) {
        for (std::uint32_t c = 0; c < outputCount; ++c) std::fill(outputs[c] + from, outputs[c] + frames, 0.0f);
    };
    // An inactive plug-in yields silence; queued changes stay for later.
    if (!active) return silence(0);
    // At most 256 channels each way are handed over; the pointer arrays live on the stack.
    constexpr std::uint32_t kMaxChannels = 256;
    float* inputChannels[kMaxChannels];
    float* outputChannels[kMaxChannels];
    const clap::InputEvents in{&pieceChanges, pendingCount, pendingAt};
    const clap::OutputEvents out{this, pushOutputEvent};
    // In blocks of at most the size the plug-in was activated for, each with
    // the value events that fall into it.
    for (std::int32_t done = 0; done < frames;) {
        const std::uint32_t piece = std::min(static_cast<std::uint32_t>(frames - done), blockSize);
        const auto first = static_cast<std::uint32_t>(done);
        // `pendingChanges` is sorted by time, so all changes before the first one at or past the
        // piece's end belong to it. With 1000 frames and `blockSize` 512, a change at 600 misses
        // the first piece (0 to 511) and joins the second (512 to 999), at time 600 - 512 = 88.
        const auto due = std::find_if(pendingChanges.begin(), pendingChanges.end(),
                                      [&](const clap::EventParamValue& change) { return change.header.time >= first + piece; });
        pieceChanges.assign(pendingChanges.begin(), due);
        pendingChanges.erase(pendingChanges.begin(), due);
        // Times become relative to the piece; `min` keeps a time below `first` at 0 rather than
        // wrapping the unsigned value.
        for (clap::EventParamValue& change : pieceChanges) change.header.time -= std::min(change.header.time, first);
        for (std::uint32_t c = 0; c < std::min(inputCount, kMaxChannels); ++c) inputChannels[c] = inputs[c] + done;
        for (std::uint32_t c = 0; c < std::min(outputCount, kMaxChannels); ++c) outputChannels[c] = outputs[c] + done;
        const clap::AudioBuffer inBuffer{inputChannels, nullptr, std::min(inputCount, kMaxChannels), 0, 0};
        clap::AudioBuffer outBuffer{outputChannels, nullptr, std::min(outputCount, kMaxChannels), 0, 0};
        // No transport is given; `steadyTime` counts frames processed since construction.
        const clap::Process block{steadyTime, piece, nullptr, &inBuffer, &outBuffer, 1, 1, &in, &out};
        inAudioCall = true;
        const clap::ProcessStatus status = instance->process(instance, &block);
        inAudioCall = false;
        // A failing piece zeroes the output from its start to the end of the call; later pieces
        // still process and write over their part.
        if (status == clap::kProcessError) silence(done);
        steadyTime += piece;
        done += static_cast<std::int32_t>(piece);
    }
    // Changes scheduled past the call's frames hold from its end.
    for (clap::EventParamValue& change : pendingChanges) change.header.time = 0;
}

// Delivers queued changes outside `process`; the queue is emptied either way, so without a flush
// function the changes are discarded.
void ClapHost::flushEvents() {
    const clap::InputEvents in{&pendingChanges, pendingCount, pendingAt};
    const clap::OutputEvents out{this, pushOutputEvent};
    if (offered.params != nullptr && offered.params->flush != nullptr) {
        // An active plug-in flushes on the audio thread, which this thread then is.
        inAudioCall = active;
        offered.params->flush(instance, &in, &out);
        inAudioCall = false;
    }
    pendingChanges.clear();
}

bool ClapHost::takeOutputEvent(const clap::EventHeader& event) {
    // Events of other spaces are accepted without effect.
    if (event.spaceId != clap::kCoreEventSpace) return true;  // someone else's: passed over
    // The size checks make sure the event holds the whole struct before it is copied out of the
    // header.
    if (event.type == clap::kEventParamValue && event.size >= sizeof(clap::EventParamValue)) {
        clap::EventParamValue change;
        std::memcpy(&change, &event, sizeof change);
        // The parameter id and the value, narrowed to `float`, go to the `automate` action when
        // one is set.
        if (actions.automate) actions.automate(static_cast<std::int32_t>(change.paramId), static_cast<float>(change.value));
    } else if ((event.type == clap::kEventParamGestureBegin || event.type == clap::kEventParamGestureEnd) &&
               event.size >= sizeof(clap::EventParamGesture)) {
        clap::EventParamGesture gestureEvent;
        std::memcpy(&gestureEvent, &event, sizeof gestureEvent);
        // Gesture begin passes true and gesture end false to the `gesture` action.
        if (actions.gesture) actions.gesture(static_cast<std::int32_t>(gestureEvent.paramId), event.type == clap::kEventParamGestureBegin);
    }
    return true;
}

// Index to info to value; any failure answers 0. The value is passed on as the plug-in reports it,
// with no scaling.
float ClapHost::getParameter(std::int32_t index) {
    clap::ParamInfo info{};
    double value = 0.0;
    if (offered.params == nullptr || index < 0 || !offered.params->getInfo(instance, static_cast<std::uint32_t>(index), &info) ||
        !offered.params->getValue(instance, info.id, &value)) {
        return 0.0f;
    }
    return static_cast<float>(value);
}

// Refuses when the queue is full, the plug-in has no params extension, or the index is negative or
// unknown. `upper_bound` keeps the queue sorted and puts a new change after those of equal time:
// into times 0, 5, 5, 9 a change at 5 goes after the second 5.
bool ClapHost::queueChange(std::uint32_t offset, std::int32_t index, float value) {
    clap::ParamInfo info{};
    if (pendingChanges.size() == kMaxPendingChanges || offered.params == nullptr || index < 0 ||
        !offered.params->getInfo(instance, static_cast<std::uint32_t>(index), &info)) {
        return false;
    }
    const auto later = std::upper_bound(pendingChanges.begin(), pendingChanges.end(), offset,
                                        [](std::uint32_t time, const clap::EventParamValue& change) {
                                            return time < change.header.time;
                                        });
    // The note id, port, channel and key of -1 are CLAP's wildcard: the change applies to the
    // whole parameter.
    pendingChanges.insert(later, {{sizeof(clap::EventParamValue), offset, clap::kCoreEventSpace, clap::kEventParamValue, 0},
                                  info.id, info.cookie, -1, -1, -1, -1, static_cast<double>(value)});
    return true;
}

// A full queue is flushed first to make room for this change.
void ClapHost::setParameter(std::int32_t index, float value) {
    if (pendingChanges.size() == kMaxPendingChanges) flushEvents();
    // An inactive plug-in takes it now; an active one with the next block.
    if (queueChange(0, index, value) && !active) flushEvents();
}

// Only an active plug-in takes a change at `offset` frames into the next block.
bool ClapHost::scheduleChange(std::uint32_t offset, std::int32_t index, float value) {
    return active && queueChange(offset, index, value);
}

bool ClapHost::registerTimer(std::uint32_t periodMs, clap::Id& id) {
    // A zero period becomes 1 ms. Ids increase from `nextTimerId`, the first expiry is one period
    // from now, and registration always succeeds.
    const milliseconds period(std::max<std::uint32_t>(periodMs, 1));
    id = nextTimerId++;
    timers.push_back({id, period, steady_clock::now() + period});
    return true;
}

bool ClapHost::unregisterTimer(clap::Id id) {
    const auto found = std::find_if(timers.begin(), timers.end(), [id](const Timer& timer) { return timer.id == id; });
    if (found == timers.end()) return false;
    timers.erase(found);
    return true;
}

// Negative descriptors and ones already watched are refused.
bool ClapHost::registerDescriptor(int descriptor, std::uint32_t flags) {
    if (descriptor < 0 || std::any_of(descriptors.begin(), descriptors.end(),
                                      [&](const WatchedDescriptor& watched) { return watched.descriptor == descriptor; })) {
        return false;
    }
    descriptors.push_back({descriptor, flags});
    return true;
}

bool ClapHost::modifyDescriptor(int descriptor, std::uint32_t flags) {
    for (WatchedDescriptor& watched : descriptors) {
        if (watched.descriptor != descriptor) continue;
        watched.flags = flags;
        return true;
    }
    return false;
}

bool ClapHost::unregisterDescriptor(int descriptor) {
    const auto found = std::find_if(descriptors.begin(), descriptors.end(),
                                    [&](const WatchedDescriptor& watched) { return watched.descriptor == descriptor; });
    if (found == descriptors.end()) return false;
    descriptors.erase(found);
    return true;
}

bool ClapHost::requestResize(std::uint32_t width, std::uint32_t height) {
    // Without a `sizeWindow` action, or with sizes that do not fit `std::int32_t`, the request is
    // refused.
    if (!actions.sizeWindow || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
    return actions.sizeWindow(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
}

// Marks the matching preset as current; with several matches the last one wins, and a null key
// matches none.
void ClapHost::presetLoaded(std::uint32_t kind, const char* location, const char* key) {
    const std::string where = location != nullptr ? location : "";
    for (std::size_t p = 0; p < presetList.size(); ++p) {
        const Preset& preset = presetList[p];
        if (preset.locationKind == kind && preset.location == where && key != nullptr && preset.loadKey == key) {
            current = static_cast<std::int32_t>(p);
        }
    }
}

void ClapHost::presetFailed(const char* message) {
    std::fprintf(stderr, "vsthost: the plug-in could not load the preset: %s\n",
                 message != nullptr ? message : "no reason given");
}

void ClapHost::log(std::int32_t severity, const char* message) const {
    static constexpr const char* kSeverities[] = {"debug",   "info",  "warning",         "error",
                                                  "fatal",   "host misbehaving", "plug-in misbehaving"};
    // Severities 0 to `kLogPluginMisbehaving` index the table; any other prints as "message".
    const char* name = severity >= 0 && severity <= clap::kLogPluginMisbehaving ? kSeverities[severity] : "message";
    std::fprintf(stderr, "vsthost: %s: %s: %s\n", instance->desc->name != nullptr ? instance->desc->name : "plug-in",
                 name, message != nullptr ? message : "");
}

// Refuses an index outside `presetList` or a plug-in without preset loading; an empty location is
// passed as null.
bool ClapHost::selectPreset(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= presetList.size() || offered.presetLoad == nullptr) return false;
    const Preset& preset = presetList[static_cast<std::size_t>(index)];
    const char* location = preset.location.empty() ? nullptr : preset.location.c_str();
    return offered.presetLoad->fromLocation(instance, preset.locationKind, location, preset.loadKey.c_str());
}

// Serves what the plug-in asked for on the main thread: watched descriptors, due timers, a
// requested flush and a requested callback, in that order.
void ClapHost::runLoop() {
#if !defined(_WIN32)
    // Only with the plug-in's descriptor extension and at least one watched descriptor.
    if (offered.descriptors != nullptr && !descriptors.empty()) {
        std::vector<pollfd> watches;
        for (const WatchedDescriptor& watched : descriptors) {
            const short events = static_cast<short>(((watched.flags & clap::kPosixFdRead) != 0 ? POLLIN : 0) |
                                                    ((watched.flags & clap::kPosixFdWrite) != 0 ? POLLOUT : 0));
            watches.push_back({watched.descriptor, events, 0});
        }
        // A zero timeout keeps the poll from blocking.
        if (poll(watches.data(), watches.size(), 0) > 0) {
            for (const pollfd& watch : watches) {
                // Read, write and error readiness map back to CLAP's flags; descriptors with none
                // are skipped.
                const std::uint32_t flags = ((watch.revents & POLLIN) != 0 ? clap::kPosixFdRead : 0u) |
                                            ((watch.revents & POLLOUT) != 0 ? clap::kPosixFdWrite : 0u) |
                                            ((watch.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? clap::kPosixFdError : 0u);
                if (flags != 0) offered.descriptors->onFd(instance, watch.fd, flags);
            }
        }
    }
#endif
    if (offered.timers != nullptr) {
        // One `now` serves the whole pass, and the next expiry counts from it, so a late loop
        // fires each timer at most once.
        const auto now = steady_clock::now();
        // The plug-in may register or unregister timers from inside its
        // callback: each one is looked up anew.
        for (std::size_t i = 0; i < timers.size(); ++i) {
            if (timers[i].due > now) continue;
            timers[i].due = now + timers[i].period;
            offered.timers->onTimer(instance, timers[i].id);
        }
    }
    if (flushRequested) {
        // The flag is cleared before the flush, so a request made during it waits for the next
        // loop.
        flushRequested = false;
        flushEvents();
    }
    if (callbackRequested) {
        // Cleared before the call for the same reason: a new request during `onMainThread` is
        // served next loop.
        callbackRequested = false;
        instance->onMainThread(instance);
    }
}

// The editor is created on first need, embedded, with the platform API; a scale given earlier
// through `effVendorSpecific` is applied right after creation.
bool ClapHost::ensureGui() {
    if (guiCreated) return true;
    if (offered.gui == nullptr || !offered.gui->isApiSupported(instance, windowApi(), false)) return false;
    guiCreated = offered.gui->create(instance, windowApi(), false);
    if (guiCreated && guiScale) offered.gui->setScale(instance, *guiScale);
    return guiCreated;
}

void ClapHost::closeGui() {
    if (!guiCreated) return;
    offered.gui->destroy(instance);
    guiCreated = false;
}

// `ptr` points at the caller's pointer, which is nulled first so every failure leaves it null. The
// data stays in `chunk` until the next call, and empty state counts as failure.
vst2::IntPtr ClapHost::getChunk(void* ptr) {
    if (ptr == nullptr || offered.state == nullptr) return 0;
    *static_cast<void**>(ptr) = nullptr;
    chunk.clear();
    const clap::OutputStream stream{&chunk, appendBytes};
    if (!offered.state->save(instance, &stream) || chunk.empty()) return 0;
    *static_cast<void**>(ptr) = chunk.data();
    return static_cast<vst2::IntPtr>(chunk.size());
}

vst2::IntPtr ClapHost::setChunk(vst2::IntPtr size, const void* data) {
    // Null data, a size of 0 or below, or no state extension answers 0; otherwise 1 when the
    // plug-in accepts the bytes.
    if (data == nullptr || size <= 0 || offered.state == nullptr) return 0;
    ByteReader reader{static_cast<const char*>(data), static_cast<std::size_t>(size)};
    const clap::InputStream stream{&reader, readBytes};
    return offered.state->load(instance, &stream) ? 1 : 0;
}

vst2::IntPtr ClapHost::copyText(void* ptr, const std::string& text) const {
    if (ptr == nullptr) return 0;
    // Cuts the text to 63 characters plus the terminating 0, so a 100-character name arrives as
    // its first 63; every non-null `ptr` answers 1, even for empty text.
    const std::size_t length = std::min(text.size(), kProxyTextBytes - 1);
    std::memcpy(ptr, text.data(), length);
    static_cast<char*>(ptr)[length] = '\0';
    return 1;
}

vst2::IntPtr ClapHost::dispatch(std::int32_t opcode, std::int32_t index, vst2::IntPtr value, void* ptr, float opt) {
    using namespace vst2;
    // Indices outside `presetList` give an empty name.
    const auto presetName = [&](std::int64_t preset) {
        return preset >= 0 && static_cast<std::size_t>(preset) < presetList.size()
                   ? presetList[static_cast<std::size_t>(preset)].name
                   : std::string();
    };
    const auto parameterInfo = [&](clap::ParamInfo& info) {
        return offered.params != nullptr && index >= 0 &&
               offered.params->getInfo(instance, static_cast<std::uint32_t>(index), &info);
    };
    clap::ParamInfo info{};
    switch (opcode) {
        case effSetProgram:
            // `current` changes only when the plug-in accepts the load; `presetLoaded` may also
            // set it.
            if (selectPreset(static_cast<std::int32_t>(value))) current = static_cast<std::int32_t>(value);
            return 0;
        // A negative `current` is reported as 0.
        case effGetProgram: return std::max(current, 0);
        case effGetProgramName: return copyText(ptr, presetName(current));
        case effGetProgramNameIndexed:
            return index >= 0 && static_cast<std::size_t>(index) < presetList.size() ? copyText(ptr, presetName(index))
                                                                                    : 0;
        case effGetParamName: return parameterInfo(info) ? copyText(ptr, info.name) : 0;
        // Parameters have no unit label here.
        case effGetParamLabel: return copyText(ptr, "");
        case effGetParamDisplay: {
            char text[kProxyTextBytes] = {};
            double shown = 0.0;
            // Needs the parameter, its value and its text; the last byte is forced to 0 in case
            // the plug-in filled the whole buffer.
            if (!parameterInfo(info) || !offered.params->getValue(instance, info.id, &shown) ||
                !offered.params->valueToText(instance, info.id, shown, text, sizeof text)) {
                return 0;
            }
            text[sizeof text - 1] = '\0';
            return copyText(ptr, text);
        }
        case effString2Parameter: {
            double parsed = 0.0;
            if (ptr == nullptr || !parameterInfo(info) ||
                !offered.params->textToValue(instance, info.id, static_cast<const char*>(ptr), &parsed)) {
                return 0;
            }
            // The parsed value goes through `setParameter`, so an active plug-in gets it with the
            // next block.
            setParameter(index, static_cast<float>(parsed));
            return 1;
        }
        case effCanBeAutomated: return parameterInfo(info) && (info.flags & clap::kParamIsAutomatable) != 0 ? 1 : 0;
        case effSetSampleRate:
            // Non-finite or non-positive rates are ignored; the rate takes effect at the next
            // activation.
            if (std::isfinite(opt) && opt > 0.0f) sampleRate = opt;
            return 0;
        case effSetBlockSize:
            // Only sizes from 1 to the `std::int32_t` maximum are kept; like the rate, it applies
            // from the next activation.
            if (value > 0 && value <= 0x7FFFFFFF) blockSize = static_cast<std::uint32_t>(value);
            return 0;
        case effSetBlockSizeAndSampleRate:
            dispatch(effSetBlockSize, 0, value, nullptr, 0.0f);
            return dispatch(effSetSampleRate, 0, 0, nullptr, opt);
        case effMainsChanged:
            if (value != 0) {
                activate();
            } else {
                deactivate();
            }
            return 0;
        case effEditGetRect: {
            std::uint32_t width = 0, height = 0;
            if (ptr == nullptr) return 0;
            *static_cast<ERect**>(ptr) = nullptr;
            // Asking for the size creates the editor when needed.
            if (!ensureGui() || !offered.gui->getSize(instance, &width, &height)) return 0;
            // Sizes are clamped to 32767 to fit `std::int16_t`; `editorRect` is a member, so the
            // pointer handed out stays valid after the call.
            editorRect = {0, 0, static_cast<std::int16_t>(std::min<std::uint32_t>(height, 0x7FFF)),
                          static_cast<std::int16_t>(std::min<std::uint32_t>(width, 0x7FFF))};
            *static_cast<ERect**>(ptr) = &editorRect;
            return 1;
        }
        case effEditOpen: {
            // `ptr` is the parent window: a Win32 handle, or an X11 window id carried in the
            // pointer's bits.
            if (ptr == nullptr || !ensureGui()) return 0;
            clap::Window window{windowApi(), {}};
#if defined(_WIN32)
            window.win32 = ptr;
#else
            window.x11 = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(ptr));
#endif
            // Answers 1 only when both parenting and showing succeed.
            return offered.gui->setParent(instance, &window) && offered.gui->show(instance) ? 1 : 0;
        }
        case effEditIdle: runLoop(); return 1;
        case effVendorSpecific:
            // Only the content scale call is served. The scale is stored even before the editor
            // exists, so `ensureGui` applies it later, and the call answers 1 in that case.
            if (index != kScaleVendorIndex || value != kSetContentScaleFactor) return 0;
            guiScale = opt;
            return !guiCreated || offered.gui->setScale(instance, opt) ? 1 : 0;
        case effEditClose: closeGui(); return 0;
        case effGetEffectName:
        case effGetProductString: return copyText(ptr, instance->desc->name != nullptr ? instance->desc->name : "");
        case effGetVendorString: return copyText(ptr, instance->desc->vendor != nullptr ? instance->desc->vendor : "");
        // Every plug-in reports itself as an effect.
        case effGetPlugCategory: return kPlugCategEffect;
        case effGetVstVersion: return kVst2Version;
        // Without the tail extension the tail is 0.
        case effGetTailSize: return offered.tail != nullptr ? static_cast<IntPtr>(offered.tail->get(instance)) : 0;
        case effGetChunk: return getChunk(ptr);
        case effSetChunk: return setChunk(value, ptr);
        default: return 0;
    }
}

vst2::IntPtr VST2_CALLBACK ClapHost::proxyDispatcher(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                                     vst2::IntPtr value, void* ptr, float opt) {
    // `object` was set to the host in `fillRecord`; the other proxies rely on it in the same way.
    return static_cast<ClapHost*>(effect->object)->dispatch(opcode, index, value, ptr, opt);
}

void VST2_CALLBACK ClapHost::proxyProcessReplacing(AEffect* effect, float** inputs, float** outputs,
                                                   std::int32_t frames) {
    static_cast<ClapHost*>(effect->object)->processReplacing(inputs, outputs, frames);
}

void VST2_CALLBACK ClapHost::proxySetParameter(AEffect* effect, std::int32_t index, float value) {
    static_cast<ClapHost*>(effect->object)->setParameter(index, value);
}

float VST2_CALLBACK ClapHost::proxyGetParameter(AEffect* effect, std::int32_t index) {
    return static_cast<ClapHost*>(effect->object)->getParameter(index);
}

}  // namespace host
