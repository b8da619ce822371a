// The host's side of one CLAP plug-in, as vsthost and its Wine bridge run it:
// given a library's `clap_entry`, it makes the library's first plug-in,
// answers the plug-in's calls to its host (thread check, parameter flushes,
// timers, descriptor watches, editor resizes, preset loads, log) and presents
// the plug-in as a VST 2-shaped record, so every command of vsthost and the
// bridge's protocol drive it like any other plug-in:
//
//   effSetProgram, effGetProgram(Name)   the presets the library's preset
//                                        discovery lists, loaded through preset-load
//   getParameter, setParameter           params: values, and value events (a flush
//                                        when inactive, the next block when active;
//                                        scheduleChange: at a frame of the next block)
//   effGetParamName/Display, effString2Parameter    params' names and texts
//   effMainsChanged                      activate and start processing, or the reverse
//   processReplacing                     process, with the pending value events
//   effGetChunk, effSetChunk             state save and load
//   effEditGetRect/Open/Idle/Close       gui, embedded; effEditIdle runs the host's
//                                        loop once: due timers, readable descriptors,
//                                        a requested flush or main-thread callback
//   effVendorSpecific (the scale)        gui's set_scale, now and for guis to come
//
// Portable (Linux and Windows): the caller loads the library and unloads it
// after this object is gone. Single-threaded: the thread that made it is the
// main thread, and the audio thread while it processes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clap/clap_extensions.h"
#include "host/host_answers.h"
#include "vst2/aeffect.h"

namespace host {

class ClapHost {
public:
    // The plug-in's extensions this host uses; null when not offered.
    struct PluginExtensions {
        const clap::PluginParams* params = nullptr;
        const clap::PluginAudioPorts* audioPorts = nullptr;
        const clap::PluginState* state = nullptr;
        const clap::PluginLatency* latency = nullptr;
        const clap::PluginTail* tail = nullptr;
        const clap::PluginGui* gui = nullptr;
        const clap::PluginTimerSupport* timers = nullptr;
        const clap::PluginPosixFdSupport* descriptors = nullptr;
        const clap::PluginPresetLoad* presetLoad = nullptr;
    };

    struct Preset {
        std::string name;
        std::string loadKey;
        std::uint32_t locationKind;
        std::string location;  // empty for presets inside the library
    };

    // Initialises the library behind `entry` (its file at `path`) and makes
    // its first plug-in. On failure answers null and sets `error` to a
    // one-line reason that leaves out the path ("it offers no ...").
    static std::unique_ptr<ClapHost> open(const clap::PluginEntry* entry, const std::string& path,
                                          std::string& error);
    ~ClapHost();  // closes the editor, deactivates, destroys the plug-in, de-initialises the library
    ClapHost(const ClapHost&) = delete;
    ClapHost& operator=(const ClapHost&) = delete;

    // The VST 2-shaped record; its entries call this object.
    AEffect& record() { return proxy; }
    vst2::IntPtr dispatch(std::int32_t opcode, std::int32_t index, vst2::IntPtr value, void* ptr, float opt);
    float getParameter(std::int32_t index);
    void setParameter(std::int32_t index, float value);
    // A value event at `offset` frames into the next processing call, for an
    // active plug-in; false when inactive, full or no such parameter.
    bool scheduleChange(std::uint32_t offset, std::int32_t index, float value);

    // What the plug-in tells its host: a parameter value it changed, a
    // gesture around such changes, an editor size it asks for.
    HostActions actions;

    // For showing the plug-in's own facts.
    const clap::Plugin& plugin() const { return *instance; }
    const clap::PluginDescriptor& descriptor() const { return *instance->desc; }
    const PluginExtensions& extensions() const { return offered; }
    const std::vector<Preset>& presets() const { return presetList; }
    std::uint32_t pluginCount() const { return libraryPlugins; }
    // The load key of the preset the plug-in last reported loaded, or -1.
    std::int32_t currentPreset() const { return current; }
    // The editor's window system here ("x11" or "win32").
    static const char* windowApi();

    // The answers to the plug-in's host calls.
    const void* hostExtension(const char* id) const;
    bool isMainThread() const;
    bool isAudioThread() const { return inAudioCall && isOwnThread(); }
    void requestFlush() { flushRequested = true; }
    void requestCallback() { callbackRequested = true; }
    bool registerTimer(std::uint32_t periodMs, clap::Id& id);
    bool unregisterTimer(clap::Id id);
    bool registerDescriptor(int descriptor, std::uint32_t flags);
    bool modifyDescriptor(int descriptor, std::uint32_t flags);
    bool unregisterDescriptor(int descriptor);
    bool requestResize(std::uint32_t width, std::uint32_t height);
    void presetLoaded(std::uint32_t kind, const char* location, const char* key);
    void presetFailed(const char* message);
    void log(std::int32_t severity, const char* message) const;
    // Takes one of the plug-in's output events.
    bool takeOutputEvent(const clap::EventHeader& event);

private:
    struct Timer {
        clap::Id id;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point due;
    };
    struct WatchedDescriptor {
        int descriptor;
        std::uint32_t flags;
    };

    explicit ClapHost(const clap::PluginEntry* entry);
    bool isOwnThread() const;
    void discoverPresets();
    void fillRecord();
    bool activate();
    void deactivate();
    void processReplacing(float** inputs, float** outputs, std::int32_t frames);
    // Queues a value event in time order; false when full or no such parameter.
    bool queueChange(std::uint32_t offset, std::int32_t index, float value);
    // Hands the pending value events to the plug-in outside a block.
    void flushEvents();
    void runLoop();
    bool ensureGui();
    void closeGui();
    bool selectPreset(std::int32_t index);
    vst2::IntPtr getChunk(void* ptr);
    vst2::IntPtr setChunk(vst2::IntPtr size, const void* data);
    vst2::IntPtr copyText(void* ptr, const std::string& text) const;

    static vst2::IntPtr VST2_CALLBACK proxyDispatcher(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                                      vst2::IntPtr value, void* ptr, float opt);
    static void VST2_CALLBACK proxyProcessReplacing(AEffect* effect, float** inputs, float** outputs,
                                                    std::int32_t frames);
    static void VST2_CALLBACK proxySetParameter(AEffect* effect, std::int32_t index, float value);
    static float VST2_CALLBACK proxyGetParameter(AEffect* effect, std::int32_t index);

    const clap::PluginEntry* entry;
    clap::Host hostRecord{};
    const clap::Plugin* instance = nullptr;
    PluginExtensions offered;
    std::uint32_t libraryPlugins = 0;
    std::vector<Preset> presetList;
    std::int32_t current = -1;
    AEffect proxy{};
    ERect editorRect{};
    std::vector<char> chunk;  // the last effGetChunk's bytes

    std::uintptr_t ownThread;
    bool inAudioCall = false;
    bool flushRequested = false;
    bool callbackRequested = false;
    double sampleRate = 44100.0;
    std::uint32_t blockSize = 512;
    bool active = false;
    std::int64_t steadyTime = 0;
    std::vector<clap::EventParamValue> pendingChanges;  // in time order
    std::vector<clap::EventParamValue> pieceChanges;    // those of the piece being processed

    bool guiCreated = false;
    std::optional<double> guiScale;  // from VST 2's scale message
    std::vector<Timer> timers;
    clap::Id nextTimerId = 1;
    std::vector<WatchedDescriptor> descriptors;
};

// True for a file named *.clap.
bool isClapLibrary(const std::string& path);

}  // namespace host
