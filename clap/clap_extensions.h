// Our own declarations of the CLAP extensions the suite offers or asks its
// host for: parameters, audio ports, state, latency, tail, the editor window
// (gui) with the host's timers and descriptor watches, thread checks, preset
// loading and the host's log. Each extension is a table of functions found by
// its ID through the plug-in's or the host's getExtension. Layouts are checked
// at the end, as in clap_interface.h.
#pragma once

#include "clap/clap_interface.h"

namespace clap {

// Extension IDs. Where the interface renamed one when it left its draft
// stage, hosts of that time still ask for the draft ID, whose layout is the same.
namespace extensions {
inline constexpr char kParams[] = "clap.params";
inline constexpr char kAudioPorts[] = "clap.audio-ports";
inline constexpr char kState[] = "clap.state";
inline constexpr char kLatency[] = "clap.latency";
inline constexpr char kTail[] = "clap.tail";
inline constexpr char kGui[] = "clap.gui";
inline constexpr char kTimerSupport[] = "clap.timer-support";
inline constexpr char kPosixFdSupport[] = "clap.posix-fd-support";
inline constexpr char kThreadCheck[] = "clap.thread-check";
inline constexpr char kPresetLoad[] = "clap.preset-load/2";
inline constexpr char kPresetLoadDraft[] = "clap.preset-load.draft/2";
inline constexpr char kLog[] = "clap.log";
}  // namespace extensions

// Window system names of the gui extension.
namespace window_api {
inline constexpr char kX11[] = "x11";
inline constexpr char kWin32[] = "win32";
}  // namespace window_api

// Channel layouts of an audio port.
namespace port_type {
inline constexpr char kMono[] = "mono";
inline constexpr char kStereo[] = "stereo";
}  // namespace port_type

extern "C" {

struct ParamInfo {
    Id id;
    std::uint32_t flags;  // ParamFlags
    void* cookie;         // handed back in the host's events for this parameter
    char name[kNameSize];
    char module[kPathSize];  // the group path, "/"-separated
    double minValue;
    double maxValue;
    double defaultValue;
};

struct PluginParams {
    // [main-thread]
    std::uint32_t(CLAP_CALL* count)(const Plugin* plugin);
    bool(CLAP_CALL* getInfo)(const Plugin* plugin, std::uint32_t paramIndex, ParamInfo* info);
    bool(CLAP_CALL* getValue)(const Plugin* plugin, Id paramId, double* value);
    bool(CLAP_CALL* valueToText)(const Plugin* plugin, Id paramId, double value, char* text,
                                 std::uint32_t capacity);
    bool(CLAP_CALL* textToValue)(const Plugin* plugin, Id paramId, const char* text, double* value);
    // [active ? audio-thread : main-thread] Never during process.
    void(CLAP_CALL* flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

struct HostParams {
    // [main-thread]
    void(CLAP_CALL* rescan)(const Host* host, std::uint32_t flags);
    void(CLAP_CALL* clear)(const Host* host, Id paramId, std::uint32_t flags);
    // [thread-safe, !audio-thread] Asks for a process or flush call soon.
    void(CLAP_CALL* requestFlush)(const Host* host);
};

struct AudioPortInfo {
    Id id;
    char name[kNameSize];
    std::uint32_t flags;  // AudioPortFlags
    std::uint32_t channelCount;
    const char* portType;  // port_type, or null
    Id inPlacePair;        // kInvalidId: none
};

struct PluginAudioPorts {
    // [main-thread]
    std::uint32_t(CLAP_CALL* count)(const Plugin* plugin, bool isInput);
    bool(CLAP_CALL* get)(const Plugin* plugin, std::uint32_t index, bool isInput, AudioPortInfo* info);
};

struct PluginState {
    // [main-thread]
    bool(CLAP_CALL* save)(const Plugin* plugin, const OutputStream* stream);
    bool(CLAP_CALL* load)(const Plugin* plugin, const InputStream* stream);
};

struct HostState {
    // [main-thread]
    void(CLAP_CALL* markDirty)(const Host* host);
};

struct PluginLatency {
    // [main-thread & (being-activated | active)]
    std::uint32_t(CLAP_CALL* get)(const Plugin* plugin);
};

struct HostLatency {
    // [main-thread & being-activated]
    void(CLAP_CALL* changed)(const Host* host);
};

struct PluginTail {
    // [main-thread, audio-thread] Samples; INT32_MAX or more: endless.
    std::uint32_t(CLAP_CALL* get)(const Plugin* plugin);
};

struct HostTail {
    // [audio-thread]
    void(CLAP_CALL* changed)(const Host* host);
};

struct Window {
    const char* api;  // window_api
    union {
        unsigned long x11;
        void* win32;
        void* cocoa;
        void* pointer;
    };
};

struct GuiResizeHints {
    bool canResizeHorizontally;
    bool canResizeVertically;
    bool preserveAspectRatio;
    std::uint32_t aspectRatioWidth;
    std::uint32_t aspectRatioHeight;
};

// Every call is [main-thread].
struct PluginGui {
    bool(CLAP_CALL* isApiSupported)(const Plugin* plugin, const char* api, bool isFloating);
    bool(CLAP_CALL* getPreferredApi)(const Plugin* plugin, const char** api, bool* isFloating);
    bool(CLAP_CALL* create)(const Plugin* plugin, const char* api, bool isFloating);
    void(CLAP_CALL* destroy)(const Plugin* plugin);
    bool(CLAP_CALL* setScale)(const Plugin* plugin, double scale);
    bool(CLAP_CALL* getSize)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_CALL* canResize)(const Plugin* plugin);
    bool(CLAP_CALL* getResizeHints)(const Plugin* plugin, GuiResizeHints* hints);
    bool(CLAP_CALL* adjustSize)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_CALL* setSize)(const Plugin* plugin, std::uint32_t width, std::uint32_t height);
    bool(CLAP_CALL* setParent)(const Plugin* plugin, const Window* window);
    bool(CLAP_CALL* setTransient)(const Plugin* plugin, const Window* window);
    void(CLAP_CALL* suggestTitle)(const Plugin* plugin, const char* title);
    bool(CLAP_CALL* show)(const Plugin* plugin);
    bool(CLAP_CALL* hide)(const Plugin* plugin);
};

// Every call is [thread-safe].
struct HostGui {
    void(CLAP_CALL* resizeHintsChanged)(const Host* host);
    bool(CLAP_CALL* requestResize)(const Host* host, std::uint32_t width, std::uint32_t height);
    bool(CLAP_CALL* requestShow)(const Host* host);
    bool(CLAP_CALL* requestHide)(const Host* host);
    void(CLAP_CALL* closed)(const Host* host, bool wasDestroyed);
};

struct PluginTimerSupport {
    // [main-thread]
    void(CLAP_CALL* onTimer)(const Plugin* plugin, Id timerId);
};

struct HostTimerSupport {
    // [main-thread]
    bool(CLAP_CALL* registerTimer)(const Host* host, std::uint32_t periodMs, Id* timerId);
    bool(CLAP_CALL* unregisterTimer)(const Host* host, Id timerId);
};

struct PluginPosixFdSupport {
    // [main-thread] Level-triggered: called while the condition holds.
    void(CLAP_CALL* onFd)(const Plugin* plugin, int fd, std::uint32_t flags);
};

struct HostPosixFdSupport {
    // [main-thread]
    bool(CLAP_CALL* registerFd)(const Host* host, int fd, std::uint32_t flags);
    bool(CLAP_CALL* modifyFd)(const Host* host, int fd, std::uint32_t flags);
    bool(CLAP_CALL* unregisterFd)(const Host* host, int fd);
};

struct HostThreadCheck {
    // [thread-safe]
    bool(CLAP_CALL* isMainThread)(const Host* host);
    bool(CLAP_CALL* isAudioThread)(const Host* host);
};

struct PluginPresetLoad {
    // [main-thread]
    bool(CLAP_CALL* fromLocation)(const Plugin* plugin, std::uint32_t locationKind, const char* location,
                                  const char* loadKey);
};

struct HostPresetLoad {
    // [main-thread]
    void(CLAP_CALL* onError)(const Host* host, std::uint32_t locationKind, const char* location, const char* loadKey,
                             std::int32_t osError, const char* message);
    void(CLAP_CALL* loaded)(const Host* host, std::uint32_t locationKind, const char* location, const char* loadKey);
};

struct HostLog {
    // [thread-safe]
    void(CLAP_CALL* log)(const Host* host, std::int32_t severity, const char* message);
};

}  // extern "C"

enum ParamFlags : std::uint32_t {
    kParamIsStepped = 1u << 0,
    kParamIsPeriodic = 1u << 1,
    kParamIsHidden = 1u << 2,
    kParamIsReadonly = 1u << 3,
    kParamIsBypass = 1u << 4,
    kParamIsAutomatable = 1u << 5,
    kParamIsModulatable = 1u << 10,
    kParamRequiresProcess = 1u << 15,
    kParamIsEnum = 1u << 16,
};

enum ParamRescanFlags : std::uint32_t {
    kParamRescanValues = 1u << 0,
    kParamRescanText = 1u << 1,
    kParamRescanInfo = 1u << 2,
    kParamRescanAll = 1u << 3,
};

enum AudioPortFlags : std::uint32_t {
    kAudioPortIsMain = 1u << 0,
    kAudioPortSupports64Bits = 1u << 1,
    kAudioPortPrefers64Bits = 1u << 2,
    kAudioPortRequiresCommonSampleSize = 1u << 3,
};

enum PosixFdFlags : std::uint32_t {
    kPosixFdRead = 1u << 0,
    kPosixFdWrite = 1u << 1,
    kPosixFdError = 1u << 2,
};

enum LogSeverity : std::int32_t {
    kLogDebug = 0,
    kLogInfo = 1,
    kLogWarning = 2,
    kLogError = 3,
    kLogFatal = 4,
    kLogHostMisbehaving = 5,
    kLogPluginMisbehaving = 6,
};

namespace layout {

static_assert(offsetof(ParamInfo, cookie) == 8);
static_assert(offsetof(ParamInfo, name) == pick(12, 16));
static_assert(offsetof(ParamInfo, module) == pick(268, 272));
static_assert(offsetof(ParamInfo, minValue) == 1296);
static_assert(offsetof(ParamInfo, defaultValue) == 1312);
static_assert(sizeof(ParamInfo) == 1320);
static_assert(sizeof(PluginParams) == pointers(6));
static_assert(sizeof(HostParams) == pointers(3));
static_assert(offsetof(AudioPortInfo, flags) == 260);
static_assert(offsetof(AudioPortInfo, portType) == pick(268, 272));
static_assert(offsetof(AudioPortInfo, inPlacePair) == pick(272, 280));
static_assert(sizeof(AudioPortInfo) == pick(276, 288));
static_assert(sizeof(PluginAudioPorts) == pointers(2));
static_assert(sizeof(PluginState) == pointers(2));
static_assert(sizeof(HostState) == pointers(1));
static_assert(sizeof(PluginLatency) == pointers(1) && sizeof(HostLatency) == pointers(1));
static_assert(sizeof(PluginTail) == pointers(1) && sizeof(HostTail) == pointers(1));
static_assert(offsetof(Window, x11) == sizeof(void*) && offsetof(Window, win32) == sizeof(void*));
static_assert(sizeof(Window) == pointers(2));
static_assert(offsetof(GuiResizeHints, aspectRatioWidth) == 4 && sizeof(GuiResizeHints) == 12);
static_assert(sizeof(PluginGui) == pointers(15));
static_assert(sizeof(HostGui) == pointers(5));
static_assert(sizeof(PluginTimerSupport) == pointers(1) && sizeof(HostTimerSupport) == pointers(2));
static_assert(sizeof(PluginPosixFdSupport) == pointers(1) && sizeof(HostPosixFdSupport) == pointers(3));
static_assert(sizeof(HostThreadCheck) == pointers(2));
static_assert(sizeof(PluginPresetLoad) == pointers(1) && sizeof(HostPresetLoad) == pointers(2));
static_assert(sizeof(HostLog) == pointers(1));

}  // namespace layout
}  // namespace clap
