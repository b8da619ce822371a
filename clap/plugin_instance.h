// One CLAP plug-in instance: the record the host drives, wrapped around the
// suite's effect instance, and the extensions it offers (parameters, audio
// ports, state, latency, tail, preset loading and the editor). Every entry
// checks the state the interface requires (initialised, active, processing)
// and, where the host offers its thread check, the thread; a call that breaks
// them gets the interface's error answer and changes nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "clap/clap_extensions.h"
#include "clap/gesture_queue.h"
#include "formats/effect_instance.h"

namespace clap::adapter {

// The host's extensions the plug-in uses, asked for once in `init`; each is
// null when the host does not offer it completely.
struct HostServices {
    const HostParams* params = nullptr;
    const HostThreadCheck* threadCheck = nullptr;
    const HostTimerSupport* timers = nullptr;
    const HostPosixFdSupport* descriptors = nullptr;
    const HostPresetLoad* presetLoad = nullptr;
    const HostState* state = nullptr;
    const HostLog* log = nullptr;
    const HostGui* gui = nullptr;
};

class PluginInstance final : public formats::EditorEvents {
public:
    // A new instance for `host`, or null (no host, out of memory).
    static const Plugin* create(const Host* host);
    // The instance behind a record the host hands back, or null.
    static PluginInstance* of(const Plugin* plugin);
    ~PluginInstance();  // what the record's destroy entry calls
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // The record's entries and the extensions' entries, one method each.
    bool init();
    bool activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    ProcessStatus process(const Process& block);
    const void* extension(const char* id) const;

    std::uint32_t parameterCount() const;
    bool parameterInfo(std::uint32_t index, ParamInfo& info) const;
    bool parameterValue(Id id, double& value) const;
    bool valueToText(Id id, double value, char* text, std::uint32_t capacity) const;
    bool textToValue(Id id, const char* text, double& value) const;
    void flush(const InputEvents* in, const OutputEvents* out);

    bool saveState(const OutputStream& stream) const;
    bool loadState(const InputStream& stream);
    std::uint32_t tail() const { return tailSamples.load(std::memory_order_relaxed); }
    bool loadPreset(std::uint32_t locationKind, const char* location, const char* loadKey);

    bool guiApiSupported(const char* api, bool floating) const;
    bool createGui(const char* api, bool floating);
    void destroyGui();
    bool guiSize(std::uint32_t& width, std::uint32_t& height) const;
    bool setGuiScale(double scale);
    bool setGuiParent(const Window& window);
    bool guiOpen() const { return guiCreated && effect->editorWindow() != nullptr; }
    void onTimer(Id timer);
    void onDescriptor(int descriptor);

    // Applies one parameter value event when it is one this plug-in takes.
    void applyEvent(const EventHeader& event);

    // Whether the calling thread is the one the host's thread check says the
    // call belongs to; true when the host offers no check.
    bool onMainThread() const;
    bool onAudioThread() const;

private:
    PluginInstance(const Host* host, std::unique_ptr<formats::EffectInstance> effect);

    // What the editor reports, on the main thread: queued for the host.
    void gestureBegan(std::int32_t index) override;
    void parameterEdited(std::int32_t index, float value) override;
    void gestureEnded(std::int32_t index) override;
    bool editorResized(std::int32_t width, std::int32_t height) override;
    void queueGesture(const Gesture& gesture);

    // Hands the queued gestures to the host's output list, oldest first, as
    // far as it takes them.
    void sendGestures(const OutputEvents* out);
    void applyAll(const InputEvents* in);
    bool validParameter(Id id) const { return id < parameterCount(); }
    void closeGuiWindow();
    void log(std::int32_t severity, const char* message) const;

    Plugin record{};
    const Host* host;
    HostServices services;
    std::unique_ptr<formats::EffectInstance> effect;
    GestureQueue gestures;

    bool initialised = false;
    // Read on the audio thread and written on the main thread.
    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};
    std::atomic<std::uint32_t> maxFrames{0};
    std::atomic<std::uint32_t> tailSamples;

    // The editor, on the main thread only.
    bool guiCreated = false;
    Id timer = kInvalidId;
    int watchedDescriptor = -1;
};

}  // namespace clap::adapter
