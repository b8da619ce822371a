// Our own declarations of the CLAP binary interface, core part: the library
// entry, the plug-in factory and descriptor, the plug-in and host records,
// the processing call with its audio buffers and events, and the byte
// streams of saved state. Written from the interface's published layouts and
// values; the extensions are in clap_extensions.h, the preset discovery
// factory in clap_preset_discovery.h. Layouts are checked at compile time for
// 64-bit targets and 32-bit Windows.
//
// Every record is plain data shared with code built by other compilers:
// field order, widths and the calling convention are fixed by the interface.
#pragma once

#include <cstddef>
#include <cstdint>

// The interface's calling convention: cdecl on 32-bit Windows, the platform's
// default elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define CLAP_CALL __cdecl
#else
#define CLAP_CALL
#endif

namespace clap {

struct Version {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};

// The interface version these declarations follow. Hosts accept any 1.x.
inline constexpr Version kInterfaceVersion{1, 2, 0};

using Id = std::uint32_t;
inline constexpr Id kInvalidId = 0xFFFFFFFFu;

// Capacities of the fixed text fields.
inline constexpr std::size_t kNameSize = 256;   // names shown to the user
inline constexpr std::size_t kPathSize = 1024;  // module paths ("Group/Subgroup")

inline constexpr char kPluginFactoryId[] = "clap.plugin-factory";

struct Host;
struct Plugin;
struct PluginFactory;
struct Process;
struct EventHeader;
struct InputEvents;
struct OutputEvents;
struct InputStream;
struct OutputStream;

extern "C" {

// The one symbol a CLAP library exports, under the name `clap_entry`.
struct PluginEntry {
    Version clapVersion;
    // [any thread, never concurrently with another call into the library]
    bool(CLAP_CALL* init)(const char* pluginPath);
    void(CLAP_CALL* deinit)();
    // [thread-safe] A factory by its ID, or null.
    const void*(CLAP_CALL* getFactory)(const char* factoryId);
};

struct PluginDescriptor {
    Version clapVersion;
    const char* id;  // reverse-domain, stable across versions
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    const char* const* features;  // null-terminated list of keywords
};

// Every call is [thread-safe].
struct PluginFactory {
    std::uint32_t(CLAP_CALL* getPluginCount)(const PluginFactory* factory);
    const PluginDescriptor*(CLAP_CALL* getPluginDescriptor)(const PluginFactory* factory, std::uint32_t index);
    const Plugin*(CLAP_CALL* createPlugin)(const PluginFactory* factory, const Host* host, const char* pluginId);
};

using ProcessStatus = std::int32_t;

struct Plugin {
    const PluginDescriptor* desc;
    void* pluginData;  // the plug-in's own
    // [main-thread]
    bool(CLAP_CALL* init)(const Plugin* plugin);
    // [main-thread & !active]
    void(CLAP_CALL* destroy)(const Plugin* plugin);
    // [main-thread & !active]
    bool(CLAP_CALL* activate)(const Plugin* plugin, double sampleRate, std::uint32_t minFrames,
                              std::uint32_t maxFrames);
    // [main-thread & active]
    void(CLAP_CALL* deactivate)(const Plugin* plugin);
    // [audio-thread & active & !processing]
    bool(CLAP_CALL* startProcessing)(const Plugin* plugin);
    // [audio-thread & active & processing]
    void(CLAP_CALL* stopProcessing)(const Plugin* plugin);
    // [audio-thread & active]
    void(CLAP_CALL* reset)(const Plugin* plugin);
    // [audio-thread & active & processing]
    ProcessStatus(CLAP_CALL* process)(const Plugin* plugin, const Process* process);
    // [thread-safe] An extension by its ID, or null.
    const void*(CLAP_CALL* getExtension)(const Plugin* plugin, const char* id);
    // [main-thread] The answer to the host's requestCallback.
    void(CLAP_CALL* onMainThread)(const Plugin* plugin);
};

struct Host {
    Version clapVersion;
    void* hostData;  // the host's own
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // [thread-safe]
    const void*(CLAP_CALL* getExtension)(const Host* host, const char* extensionId);
    // [thread-safe]
    void(CLAP_CALL* requestRestart)(const Host* host);
    void(CLAP_CALL* requestProcess)(const Host* host);
    void(CLAP_CALL* requestCallback)(const Host* host);
};

struct AudioBuffer {
    float** data32;
    double** data64;
    std::uint32_t channelCount;
    std::uint32_t latency;
    std::uint64_t constantMask;  // bit n: channel n holds one value throughout
};

struct EventHeader {
    std::uint32_t size;  // bytes of the whole event
    std::uint32_t time;  // sample offset in the block
    std::uint16_t spaceId;
    std::uint16_t type;
    std::uint32_t flags;
};

struct EventParamValue {
    EventHeader header;
    Id paramId;
    void* cookie;
    std::int32_t noteId;  // -1: any
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

struct EventParamGesture {
    EventHeader header;
    Id paramId;
};

// Positions in beats and seconds are fixed point, scaled by kTimeFactor.
struct EventTransport {
    EventHeader header;
    std::uint32_t flags;
    std::int64_t songPositionBeats;
    std::int64_t songPositionSeconds;
    double tempo;
    double tempoIncrement;
    std::int64_t loopStartBeats;
    std::int64_t loopEndBeats;
    std::int64_t loopStartSeconds;
    std::int64_t loopEndSeconds;
    std::int64_t barStart;
    std::int32_t barNumber;
    std::uint16_t timeSignatureNumerator;
    std::uint16_t timeSignatureDenominator;
};

struct InputEvents {
    void* context;
    std::uint32_t(CLAP_CALL* size)(const InputEvents* list);
    const EventHeader*(CLAP_CALL* get)(const InputEvents* list, std::uint32_t index);
};

struct OutputEvents {
    void* context;
    // Copies the event; false when it could not be taken.
    bool(CLAP_CALL* tryPush)(const OutputEvents* list, const EventHeader* event);
};

struct Process {
    std::int64_t steadyTime;  // -1 when unknown
    std::uint32_t framesCount;
    const EventTransport* transport;  // null for a free-running host
    const AudioBuffer* audioInputs;
    AudioBuffer* audioOutputs;
    std::uint32_t audioInputsCount;
    std::uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};

struct InputStream {
    void* context;
    // Bytes read; 0 at the end, -1 on an error.
    std::int64_t(CLAP_CALL* read)(const InputStream* stream, void* buffer, std::uint64_t size);
};

struct OutputStream {
    void* context;
    // Bytes written; -1 on an error.
    std::int64_t(CLAP_CALL* write)(const OutputStream* stream, const void* buffer, std::uint64_t size);
};

}  // extern "C"

// Answers of `process`.
enum ProcessStatusValue : ProcessStatus {
    kProcessError = 0,
    kProcessContinue = 1,
    kProcessContinueIfNotQuiet = 2,
    kProcessTail = 3,  // until the plug-in's tail has passed after the input fell quiet
    kProcessSleep = 4,
};

inline constexpr std::uint16_t kCoreEventSpace = 0;

enum EventType : std::uint16_t {
    kEventNoteOn = 0,
    kEventNoteOff = 1,
    kEventNoteChoke = 2,
    kEventNoteEnd = 3,
    kEventNoteExpression = 4,
    kEventParamValue = 5,
    kEventParamMod = 6,
    kEventParamGestureBegin = 7,
    kEventParamGestureEnd = 8,
    kEventTransport = 9,
    kEventMidi = 10,
    kEventMidiSysex = 11,
    kEventMidi2 = 12,
};

enum EventFlags : std::uint32_t {
    kEventIsLive = 1u << 0,
    kEventDontRecord = 1u << 1,
};

enum TransportFlags : std::uint32_t {
    kTransportHasTempo = 1u << 0,
    kTransportHasBeatsTimeline = 1u << 1,
    kTransportHasSecondsTimeline = 1u << 2,
    kTransportHasTimeSignature = 1u << 3,
    kTransportIsPlaying = 1u << 4,
    kTransportIsRecording = 1u << 5,
    kTransportIsLoopActive = 1u << 6,
    kTransportIsWithinPreRoll = 1u << 7,
};

// Fixed-point scale of beat and second positions.
inline constexpr std::int64_t kTimeFactor = std::int64_t{1} << 31;

// Plug-in feature keywords the suite's descriptors use.
namespace features {
inline constexpr char kAudioEffect[] = "audio-effect";
inline constexpr char kFilter[] = "filter";
inline constexpr char kDelay[] = "delay";
inline constexpr char kPitchShifter[] = "pitch-shifter";
inline constexpr char kDistortion[] = "distortion";
inline constexpr char kFlanger[] = "flanger";
inline constexpr char kChorus[] = "chorus";
inline constexpr char kGate[] = "gate";
inline constexpr char kStereo[] = "stereo";
}  // namespace features

// Byte offsets for the two pointer widths, so each build checks its own.
// The 32-bit values are those of 32-bit Windows, which aligns 64-bit fields
// to 8 bytes; no 32-bit Linux build is made.
namespace layout {

#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif
static_assert(sizeof(void*) == 8 || (sizeof(void*) == 4 && kWindows),
              "the layout checks cover 64-bit targets and 32-bit Windows");

inline constexpr bool kWide = sizeof(void*) == 8;
constexpr std::size_t pick(std::size_t narrow, std::size_t wide) { return kWide ? wide : narrow; }
// The size of a record made of `count` pointers, as the function tables are.
constexpr std::size_t pointers(std::size_t count) { return count * sizeof(void*); }

static_assert(sizeof(Version) == 12);
static_assert(offsetof(PluginEntry, init) == pick(12, 16));
static_assert(offsetof(PluginEntry, getFactory) == pick(20, 32));
static_assert(sizeof(PluginEntry) == pick(24, 40));
static_assert(offsetof(PluginDescriptor, id) == pick(12, 16));
static_assert(offsetof(PluginDescriptor, description) == pick(40, 72));
static_assert(offsetof(PluginDescriptor, features) == pick(44, 80));
static_assert(sizeof(PluginDescriptor) == pick(48, 88));
static_assert(sizeof(PluginFactory) == pointers(3));
static_assert(offsetof(Plugin, init) == pointers(2));
static_assert(offsetof(Plugin, process) == pointers(9));
static_assert(sizeof(Plugin) == pointers(12));
static_assert(offsetof(Host, hostData) == pick(12, 16));
static_assert(offsetof(Host, getExtension) == pick(32, 56));
static_assert(offsetof(Host, requestCallback) == pick(44, 80));
static_assert(sizeof(Host) == pick(48, 88));
static_assert(offsetof(AudioBuffer, channelCount) == pick(8, 16));
static_assert(offsetof(AudioBuffer, constantMask) == pick(16, 24));
static_assert(sizeof(AudioBuffer) == pick(24, 32));
static_assert(offsetof(EventHeader, spaceId) == 8 && offsetof(EventHeader, type) == 10);
static_assert(sizeof(EventHeader) == 16);
static_assert(offsetof(EventParamValue, paramId) == 16);
static_assert(offsetof(EventParamValue, cookie) == pick(20, 24));
static_assert(offsetof(EventParamValue, noteId) == pick(24, 32));
static_assert(offsetof(EventParamValue, key) == pick(32, 40));
static_assert(offsetof(EventParamValue, value) == pick(40, 48));
static_assert(sizeof(EventParamValue) == pick(48, 56));
static_assert(sizeof(EventParamGesture) == 20);
static_assert(offsetof(EventTransport, songPositionBeats) == 24);
static_assert(offsetof(EventTransport, barStart) == 88);
static_assert(offsetof(EventTransport, timeSignatureDenominator) == 102);
static_assert(sizeof(EventTransport) == 104);
static_assert(sizeof(InputEvents) == pointers(3));
static_assert(sizeof(OutputEvents) == pointers(2));
static_assert(offsetof(Process, framesCount) == 8);
static_assert(offsetof(Process, transport) == pick(12, 16));
static_assert(offsetof(Process, audioInputsCount) == pick(24, 40));
static_assert(offsetof(Process, inEvents) == pick(32, 48));
static_assert(offsetof(Process, outEvents) == pick(36, 56));
static_assert(sizeof(Process) == pick(40, 64));
static_assert(sizeof(InputStream) == pointers(2) && sizeof(OutputStream) == pointers(2));

}  // namespace layout
}  // namespace clap
