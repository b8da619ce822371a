// Our own declarations of the VST 3 binary interface, as far as the suite's
// plug-ins and vsthost use it: interface IDs, the reference-counted base
// interface, the factory, component, audio processor, edit controller, units,
// streams, views and Linux's run loop, with their structs and constants.
// Written from the interface's published IDs, method orders, layouts and
// values; layouts are checked at compile time for every target we build.
//
// Binary rules this file follows:
// - Every interface is a class of pure virtual methods without a destructor,
//   so its table of methods is exactly the declared order, after the three of
//   FUnknown; an object reaches each interface through its own base pointer.
// - Methods use the platform's COM convention: stdcall on 32-bit Windows
//   (VST3_METHOD), the default elsewhere.
// - Structs are packed to 8 bytes on 32-bit targets and 16 on 64-bit ones,
//   which leaves every field at its natural place on the targets we build.
// - An interface ID is 16 bytes; on Windows the first three of its four
//   32-bit words are stored as a COM GUID (little-endian data1, data2, data3),
//   elsewhere all four words are stored big-endian.
// - Result codes are COM's HRESULT values on Windows and small integers elsewhere.
// - Where the published interface passes a reference, the binary interface
//   passes its address; these declarations say pointer, so that a null from a
//   misbehaving caller can be checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32) && !defined(_WIN64)
// Every method in the interfaces below and every exported entry point carries this macro. On
// 32-bit Windows a stdcall callee removes its own arguments from the stack, so a table entry
// declared with the wrong convention would leave the stack unbalanced after each call.
#define VST3_METHOD __stdcall
#else
#define VST3_METHOD
#endif

namespace vst3 {

using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using int64 = std::int64_t;
using uint8 = std::uint8_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;
using tresult = std::int32_t;
using TBool = std::uint8_t;
using char16 = char16_t;
using FIDString = const char*;  // an identifier as a 0-terminated string
using String128 = char16[128];  // UTF-16, 0-terminated

using ParamID = std::uint32_t;
using ParamValue = double;  // normalised: 0 to 1
using UnitID = std::int32_t;
using ProgramListID = std::int32_t;
using MediaType = std::int32_t;
using BusDirection = std::int32_t;
using BusType = std::int32_t;
using IoMode = std::int32_t;
using SpeakerArrangement = std::uint64_t;
using SampleRate = double;
using TSamples = std::int64_t;
using TQuarterNotes = double;

// ---------------------------------------------------------------- results

#if defined(_WIN32)
inline constexpr bool kComCompatible = true;
#else
// Besides picking the result codes, this flag is the default byte order of makeUid and the order
// uidText reads back. All three therefore agree on one target.
inline constexpr bool kComCompatible = false;
#endif

// The result codes of one platform family.
struct ResultCodes {
    // The initializers below list their values in exactly this field order, so inserting a field
    // means editing both of them.
    tresult noInterface, ok, isFalse, invalidArgument, notImplemented, internalError, notInitialized,
        outOfMemory;
};
// These are HRESULT bit patterns above the int32 maximum. The casts wrap them to negative tresult
// values, while ok and isFalse stay 0 and 1 as on every platform.
inline constexpr ResultCodes kWindowsResults{static_cast<tresult>(0x80004002u), 0, 1,
                                             static_cast<tresult>(0x80070057u), static_cast<tresult>(0x80004001u),
                                             static_cast<tresult>(0x80004005u), static_cast<tresult>(0x8000FFFFu),
                                             static_cast<tresult>(0x8007000Eu)};
// Off Windows only noInterface is negative; the error codes run upward from 2.
inline constexpr ResultCodes kOtherResults{-1, 0, 1, 2, 3, 4, 5, 6};
// Chosen at compile time, so each constant below is a plain constant of the target being built.
inline constexpr ResultCodes kResults = kComCompatible ? kWindowsResults : kOtherResults;

// Code compares results against these names only, never against one platform's literal numbers.
inline constexpr tresult kNoInterface = kResults.noInterface;
inline constexpr tresult kResultOk = kResults.ok;
// kResultTrue is the same value as kResultOk. A method answering a yes or no question returns
// kResultOk for yes and kResultFalse for no.
inline constexpr tresult kResultTrue = kResults.ok;
inline constexpr tresult kResultFalse = kResults.isFalse;
inline constexpr tresult kInvalidArgument = kResults.invalidArgument;
inline constexpr tresult kNotImplemented = kResults.notImplemented;
inline constexpr tresult kInternalError = kResults.internalError;
inline constexpr tresult kNotInitialized = kResults.notInitialized;
inline constexpr tresult kOutOfMemory = kResults.outOfMemory;

// ---------------------------------------------------------------- identifiers

// 16 bytes identifying an interface or a class.
struct Uid {
    // Value-initialised to sixteen zero bytes until makeUid fills them.
    std::array<char, 16> bytes{};

    // Gives the form the interfaces take for an ID, such as queryInterface's interfaceId or
    // createInstance's FIDString: a pointer to the 16 bytes, with no terminator.
    const char* data() const { return bytes.data(); }
    // Defaulted, so two IDs are equal exactly when all 16 bytes are.
    bool operator==(const Uid&) const = default;
    // Whether the 16 bytes at `other` (a host's or plug-in's TUID) are this ID.
    bool matches(const void* other) const { return other != nullptr && std::memcmp(bytes.data(), other, 16) == 0; }
};

// The ID written as four 32-bit words, stored as this platform stores it.
constexpr Uid makeUid(uint32 l1, uint32 l2, uint32 l3, uint32 l4, bool com = kComCompatible) {
    // Takes the 8 bits of `word` that start at bit `shift`; for example, byte(0x11223344, 8) is
    // 0x33.
    const auto byte = [](uint32 word, int shift) { return static_cast<char>((word >> shift) & 0xFF); };
    Uid uid;
    auto& b = uid.bytes;
    // COM order, traced with l1 = 0x11223344 and l2 = 0x55667788: the bytes are 44 33 22 11 for
    // l1, then 66 55 88 77 for l2, whose high half and low half are each stored little-endian. l3
    // and l4 stay big-endian.
    if (com) {
        b = {byte(l1, 0),  byte(l1, 8),  byte(l1, 16), byte(l1, 24), byte(l2, 16), byte(l2, 24),
             byte(l2, 0),  byte(l2, 8),  byte(l3, 24), byte(l3, 16), byte(l3, 8),  byte(l3, 0),
             byte(l4, 24), byte(l4, 16), byte(l4, 8),  byte(l4, 0)};
    } else {
        // Every word is stored most significant byte first, so the same l1 and l2 give 11 22 33 44
        // 55 66 77 88.
        b = {byte(l1, 24), byte(l1, 16), byte(l1, 8), byte(l1, 0), byte(l2, 24), byte(l2, 16),
             byte(l2, 8),  byte(l2, 0),  byte(l3, 24), byte(l3, 16), byte(l3, 8), byte(l3, 0),
             byte(l4, 24), byte(l4, 16), byte(l4, 8),  byte(l4, 0)};
    }
    // Being constexpr, this lets every interface's iid member below be built at compile time in
    // the target's byte order.
    return uid;
}

// ---------------------------------------------------------------- constants

// Class categories of the factory's class infos.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";
// The only view type an edit controller is asked for.
inline constexpr const char* kEditorViewType = "editor";
// Parent window types of IPlugView::attached.
inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Each enumeration's underlying type is the alias its parameters use. An enumerator therefore
// passes as that 32-bit parameter without a cast.
enum MediaTypes : MediaType { kAudio = 0, kEvent = 1 };
enum BusDirections : BusDirection { kInput = 0, kOutput = 1 };
enum BusTypes : BusType { kMain = 0, kAux = 1 };
enum IoModes : IoMode { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
// kSample32 means the channelBuffers32 member of an AudioBusBuffers union holds the samples;
// kSample64 means channelBuffers64 does.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

// A SpeakerArrangement is a bit mask with one bit per speaker. Stereo is L and R, value 3, while
// mono is the single M bit.
inline constexpr SpeakerArrangement kSpeakerL = 1u << 0;
inline constexpr SpeakerArrangement kSpeakerR = 1u << 1;
inline constexpr SpeakerArrangement kSpeakerM = 1u << 19;
inline constexpr SpeakerArrangement kArrangementEmpty = 0;
inline constexpr SpeakerArrangement kArrangementMono = kSpeakerM;
inline constexpr SpeakerArrangement kArrangementStereo = kSpeakerL | kSpeakerR;

// Values a getTailSamples answer may take: zero for no tail, all bits set for one that never ends.
inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

// The root unit has ID 0 and names kNoParentUnitId as its parent. A unit without programs names
// kNoProgramListId.
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
// All 32 bits set, an ID that names no parameter.
inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;

// IComponentHandler::restartComponent flags.
enum RestartFlags : int32 {
    // Combined with bitwise or into restartComponent's int32. For example, kParamValuesChanged |
    // kLatencyChanged is 4 + 8 = 12.
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
};

// IBStream::seek modes.
enum SeekModes : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

// ---------------------------------------------------------------- structs

#pragma pack(push, 16)
#if !defined(_WIN64) && !defined(__LP64__)
#pragma pack(8)
#endif

// Fixed-size char fields at asserted offsets 0, 64 and 320, with flags at 448, for 452 bytes. A
// text longer than a field must be cut to fit, as copyAscii does at capacity - 1.
struct PFactoryInfo {
    // `flags` holds these bits combined with bitwise or.
    enum Flags : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kLicenseCheck = 1 << 1,
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4,
    };
    char vendor[64];
    char url[256];
    char email[128];
    int32 flags;
};

// A cardinality value meaning any number of instances of the class may be created.
inline constexpr int32 kManyInstances = 0x7FFFFFFF;

// `cid` holds a Uid's 16 bytes as they are, with no terminator. It is the ID passed back to
// createInstance.
struct PClassInfo {
    char cid[16];
    int32 cardinality;
    char category[32];
    char name[64];
};

// Component class flags of PClassInfo2 and PClassInfoW.
enum ComponentFlags : uint32 { kDistributable = 1 << 0, kSimpleModeSupported = 1 << 1 };

// Begins with the same 116 bytes as PClassInfo, which the offset assertions below check, so shared
// fields sit at the same places.
struct PClassInfo2 {
    char cid[16];
    int32 cardinality;
    char category[32];
    char name[64];
    uint32 classFlags;
    char subCategories[128];  // "Fx|Delay": categories separated by '|'
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

// Identical to PClassInfo2 up to `name`, where name, vendor and the version strings become UTF-16
// while subCategories stays char. From name on, every offset shifts.
struct PClassInfoW {
    char cid[16];
    int32 cardinality;
    char category[32];
    char16 name[64];
    uint32 classFlags;
    char subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

// name is a String128 at offset 12; busType and flags follow at 268 and 272.
struct BusInfo {
    // `flags` holds these bits combined with bitwise or; kDefaultActive marks a bus that starts
    // active.
    enum Flags : uint32 { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

// Three int32 fields end at 12, and sampleRate is placed at 16, four bytes later, because a double
// is 8-aligned. The struct is 24 bytes.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

// numChannels sits at 0 and is padded to 8 for silenceFlags, with the pointer union at 16. The
// struct is 24 bytes on both widths, since a 4-byte pointer is padded out to 8.
struct AudioBusBuffers {
    int32 numChannels;
    uint64 silenceFlags;  // bit c: channel c is silent
    // Which member holds the channel pointers follows the symbolicSampleSize of the ProcessData
    // that carries this bus.
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};

// Declared ahead because ProcessData only stores pointers to them.
class IParameterChanges;
class IEventList;
struct ProcessContext;

// Five int32 fields fill 20 bytes and seven pointers follow. On 32-bit targets inputs is at 20 and
// processContext at 44, for 48 bytes; on 64-bit ones inputs is padded to 24, processContext is at
// 72 and the size is 80.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;   // input buses
    int32 numOutputs;  // output buses
    // Points to numInputs consecutive AudioBusBuffers, one per input bus; `outputs` does the same
    // for numOutputs.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

struct FrameRate {
    uint32 framesPerSecond;
    uint32 flags;
};

struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

// `state` says which of the following fields hold meaningful values; a field whose valid bit is
// clear is not to be read.
struct ProcessContext {
    enum States : uint32 {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
        kContTimeValid = 1 << 17,
        kChordValid = 1 << 18,
    };
    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    // The name is spelled as it stands here; the layout check below refers to it by that spelling,
    // at offset 32.
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    // The 4-byte chord starts at 88 and frameRate at 96. The last int32 ends at 108 and is padded
    // to 112, the size asserted below.
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

// Three String128 titles, 256 bytes each, start at 4, 260 and 516. stepCount at 772 is followed by
// the 8-aligned double at 776, then unitId and flags, for 792 bytes.
struct ParameterInfo {
    enum Flags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;  // 0: continuous
    // Normalised, so 0 to 1, like every ParamValue.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

// Edges rather than a size: width is right - left and height is bottom - top.
struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

#pragma pack(pop)

// ---------------------------------------------------------------- interfaces

class FUnknown {
public:
    // Built with makeUid like every iid below. A queryInterface implementation compares its
    // argument against these bytes, for example with Uid::matches.
    static constexpr Uid iid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
    // Answers the interface `interfaceId` names in *obj (with a reference added) or
    // kNoInterface with *obj null.
    virtual tresult VST3_METHOD queryInterface(const char* interfaceId, void** obj) = 0;
    // Each pointer handed out by queryInterface or createInstance carries one reference. The
    // receiver gives it up with release, and the object ends when the last one is released.
    virtual uint32 VST3_METHOD addRef() = 0;
    virtual uint32 VST3_METHOD release() = 0;
};

class IPluginBase : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
    // `context` is the host's object, which the plug-in can query for interfaces such as
    // IHostApplication.
    virtual tresult VST3_METHOD initialize(FUnknown* context) = 0;
    virtual tresult VST3_METHOD terminate() = 0;
};

class IPluginFactory : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
    virtual tresult VST3_METHOD getFactoryInfo(PFactoryInfo* info) = 0;
    // getClassInfo and its wider forms take an index from 0 up to this count minus one.
    virtual int32 VST3_METHOD countClasses() = 0;
    virtual tresult VST3_METHOD getClassInfo(int32 index, PClassInfo* info) = 0;
    // `cid` is the 16-byte ID from a class info, `interfaceId` is an iid's data(), and *obj
    // receives the object with one reference.
    virtual tresult VST3_METHOD createInstance(FIDString cid, FIDString interfaceId, void** obj) = 0;
};

// A derived factory's methods follow its base's in the table, so a host reaches getClassInfo2 only
// after queryInterface answers this iid.
class IPluginFactory2 : public IPluginFactory {
public:
    static constexpr Uid iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    virtual tresult VST3_METHOD getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    static constexpr Uid iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
    virtual tresult VST3_METHOD getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult VST3_METHOD setHostContext(FUnknown* context) = 0;
};

class IBStream : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
    // The number of bytes actually moved goes to *numBytesRead, which can be less than numBytes at
    // the end of the stream.
    virtual tresult VST3_METHOD read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult VST3_METHOD write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    // `mode` is one of SeekModes, and the position reached is written to *result.
    virtual tresult VST3_METHOD seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult VST3_METHOD tell(int64* pos) = 0;
};

class IComponent : public IPluginBase {
public:
    static constexpr Uid iid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
    virtual tresult VST3_METHOD getControllerClassId(char* classId) = 0;  // 16 bytes
    virtual tresult VST3_METHOD setIoMode(IoMode mode) = 0;
    virtual int32 VST3_METHOD getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult VST3_METHOD getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* bus) = 0;
    virtual tresult VST3_METHOD getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) = 0;
    virtual tresult VST3_METHOD activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    // Called with state 1 to activate the component and 0 to deactivate it; `state` is a TBool.
    virtual tresult VST3_METHOD setActive(TBool state) = 0;
    virtual tresult VST3_METHOD setState(IBStream* state) = 0;
    virtual tresult VST3_METHOD getState(IBStream* state) = 0;
};

class IParamValueQueue : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
    virtual ParamID VST3_METHOD getParameterId() = 0;
    virtual int32 VST3_METHOD getPointCount() = 0;
    // Points of one parameter within a block, ordered by sampleOffset from the block's start.
    virtual tresult VST3_METHOD getPoint(int32 index, int32* sampleOffset, ParamValue* value) = 0;
    virtual tresult VST3_METHOD addPoint(int32 sampleOffset, ParamValue value, int32* index) = 0;
};

class IParameterChanges : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
    virtual int32 VST3_METHOD getParameterCount() = 0;
    // One queue per changed parameter; indexes run from 0 to getParameterCount() - 1.
    virtual IParamValueQueue* VST3_METHOD getParameterData(int32 index) = 0;
    virtual IParamValueQueue* VST3_METHOD addParameterData(const ParamID* id, int32* index) = 0;
};

class IAudioProcessor : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
    // `inputs` and `outputs` point to numIns and numOuts arrangements, one per bus in bus order.
    virtual tresult VST3_METHOD setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult VST3_METHOD getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arr) = 0;
    virtual tresult VST3_METHOD canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 VST3_METHOD getLatencySamples() = 0;
    virtual tresult VST3_METHOD setupProcessing(ProcessSetup* setup) = 0;
    virtual tresult VST3_METHOD setProcessing(TBool state) = 0;
    virtual tresult VST3_METHOD process(ProcessData* data) = 0;
    virtual uint32 VST3_METHOD getTailSamples() = 0;
};

class IComponentHandler : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
    // beginEdit and endEdit bracket each run of performEdit calls for one parameter, with the
    // value in normalised form.
    virtual tresult VST3_METHOD beginEdit(ParamID id) = 0;
    virtual tresult VST3_METHOD performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult VST3_METHOD endEdit(ParamID id) = 0;
    // `flags` combines RestartFlags.
    virtual tresult VST3_METHOD restartComponent(int32 flags) = 0;
};

class IPlugView;

class IEditController : public IPluginBase {
public:
    static constexpr Uid iid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
    virtual tresult VST3_METHOD setComponentState(IBStream* state) = 0;
    virtual tresult VST3_METHOD setState(IBStream* state) = 0;
    virtual tresult VST3_METHOD getState(IBStream* state) = 0;
    virtual int32 VST3_METHOD getParameterCount() = 0;
    virtual tresult VST3_METHOD getParameterInfo(int32 paramIndex, ParameterInfo* info) = 0;
    // `string` is a String128 buffer, as are the char16 outputs of the other methods here.
    virtual tresult VST3_METHOD getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) = 0;
    virtual tresult VST3_METHOD getParamValueByString(ParamID id, char16* string, ParamValue* valueNormalized) = 0;
    virtual ParamValue VST3_METHOD normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue VST3_METHOD plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue VST3_METHOD getParamNormalized(ParamID id) = 0;
    virtual tresult VST3_METHOD setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult VST3_METHOD setComponentHandler(IComponentHandler* handler) = 0;
    // Asked with kEditorViewType; a null result means no view of that name.
    virtual IPlugView* VST3_METHOD createView(FIDString name) = 0;
};

class IUnitInfo : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
    virtual int32 VST3_METHOD getUnitCount() = 0;
    virtual tresult VST3_METHOD getUnitInfo(int32 unitIndex, UnitInfo* info) = 0;
    virtual int32 VST3_METHOD getProgramListCount() = 0;
    virtual tresult VST3_METHOD getProgramListInfo(int32 listIndex, ProgramListInfo* info) = 0;
    // `name` receives a String128.
    virtual tresult VST3_METHOD getProgramName(ProgramListID listId, int32 programIndex, char16* name) = 0;
    virtual tresult VST3_METHOD getProgramInfo(ProgramListID listId, int32 programIndex, const char* attributeId,
                                               char16* attributeValue) = 0;
    virtual tresult VST3_METHOD hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult VST3_METHOD getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                    char16* name) = 0;
    virtual UnitID VST3_METHOD getSelectedUnit() = 0;
    virtual tresult VST3_METHOD selectUnit(UnitID unitId) = 0;
    virtual tresult VST3_METHOD getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                             UnitID* unitId) = 0;
    virtual tresult VST3_METHOD setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

class IHostApplication : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
    virtual tresult VST3_METHOD getName(char16* name) = 0;  // String128
    virtual tresult VST3_METHOD createInstance(char* cid, char* interfaceId, void** obj) = 0;
};

class IPlugFrame;

// A view is given its parent through attached, with a platform type that isPlatformTypeSupported
// accepts, and is detached with removed.
class IPlugView : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
    virtual tresult VST3_METHOD isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult VST3_METHOD attached(void* parent, FIDString type) = 0;
    virtual tresult VST3_METHOD removed() = 0;
    virtual tresult VST3_METHOD onWheel(float distance) = 0;
    virtual tresult VST3_METHOD onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VST3_METHOD onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VST3_METHOD getSize(ViewRect* size) = 0;
    virtual tresult VST3_METHOD onSize(ViewRect* newSize) = 0;
    virtual tresult VST3_METHOD onFocus(TBool state) = 0;
    virtual tresult VST3_METHOD setFrame(IPlugFrame* frame) = 0;
    virtual tresult VST3_METHOD canResize() = 0;
    virtual tresult VST3_METHOD checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
    // The view asks its frame for a new size; `newSize` is in the same ViewRect form that getSize
    // fills.
    virtual tresult VST3_METHOD resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IPlugViewContentScaleSupport : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
    // `factor` scales the view's content, with 1 meaning no scaling.
    virtual tresult VST3_METHOD setContentScaleFactor(float factor) = 0;
};

// Linux: the host's event loop, which the plug-in's view asks (through its
// IPlugFrame) to watch a file descriptor and to call a timer.
class IEventHandler : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
    // Called on the run loop's thread when the descriptor registered with this handler is ready.
    virtual void VST3_METHOD onFDIsSet(int fd) = 0;
};

class ITimerHandler : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
    virtual void VST3_METHOD onTimer() = 0;
};

class IRunLoop : public FUnknown {
public:
    static constexpr Uid iid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
    // A handler stays registered until it is unregistered, so the plug-in unregisters it before
    // the handler's object ends.
    virtual tresult VST3_METHOD registerEventHandler(IEventHandler* handler, int fd) = 0;
    virtual tresult VST3_METHOD unregisterEventHandler(IEventHandler* handler) = 0;
    // The timer calls onTimer about every `milliseconds` until unregisterTimer.
    virtual tresult VST3_METHOD registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
    virtual tresult VST3_METHOD unregisterTimer(ITimerHandler* handler) = 0;
};

// The entries a module exports: GetPluginFactory everywhere, ModuleEntry and
// ModuleExit on Linux (the library's handle), InitDll and ExitDll on Windows.
extern "C" {
using GetPluginFactoryProc = IPluginFactory*(VST3_METHOD*)();
using ModuleEntryProc = bool(VST3_METHOD*)(void* libraryHandle);
using ModuleExitProc = bool(VST3_METHOD*)();
using InitDllProc = bool(VST3_METHOD*)();
using ExitDllProc = bool(VST3_METHOD*)();
}

// ---------------------------------------------------------------- layout

// Byte offsets of the structs' fields for one pointer width, so the layout is
// checked whichever target is being compiled.
struct StructLayout {
    // Only the pointer-dependent sizes and offsets differ between widths; every other struct is
    // checked with literal numbers below.
    std::size_t audioBusBuffersSize, audioBusBuffersPointer;
    std::size_t processDataInputs, processDataContext, processDataSize;
};
// 32-bit targets: AudioBusBuffers is 24 bytes with its pointer at 16, and ProcessData has inputs
// at 20, processContext at 44 and a size of 48.
inline constexpr StructLayout kLayout32{24, 16, 20, 44, 48};
// 64-bit targets: ProcessData's pointers begin 8-aligned at 24, so processContext lands at 24 + 6
// × 8 = 72 and the size is 80.
inline constexpr StructLayout kLayout64{24, 16, 24, 72, 80};
// Picks the expected numbers for the width being compiled, so the assertions below check the
// current target.
inline constexpr StructLayout kNativeLayout = sizeof(void*) == 8 ? kLayout64 : kLayout32;

static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "only 32-bit and 64-bit targets");
// A String128 must be 128 two-byte units, which is what the String128 offsets below assume.
static_assert(sizeof(char16) == 2 && sizeof(String128) == 256);
static_assert(sizeof(Uid) == 16);
// 64 + 256 + 128 bytes of text put flags at 448.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320 &&
              offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, cardinality) == 16 &&
              offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);
// The char16 name of 128 bytes moves classFlags from 116 to 180.
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, name) == 52 &&
              offsetof(PClassInfoW, classFlags) == 180 && offsetof(PClassInfoW, subCategories) == 184 &&
              offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, version) == 440 &&
              offsetof(PClassInfoW, sdkVersion) == 568);
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 &&
              offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12);
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, maxSamplesPerBlock) == 8 &&
              offsetof(ProcessSetup, sampleRate) == 16);
// silenceFlags must be 8-aligned even on 32-bit targets for the offset check to hold.
static_assert(sizeof(AudioBusBuffers) == kNativeLayout.audioBusBuffersSize &&
              offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == kNativeLayout.audioBusBuffersPointer);
static_assert(offsetof(ProcessData, numOutputs) == 16 && offsetof(ProcessData, inputs) == kNativeLayout.processDataInputs &&
              offsetof(ProcessData, processContext) == kNativeLayout.processDataContext &&
              sizeof(ProcessData) == kNativeLayout.processDataSize);
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, sampleRate) == 8 &&
              offsetof(ProcessContext, continousTimeSamples) == 32 && offsetof(ProcessContext, tempo) == 72 &&
              offsetof(ProcessContext, chord) == 88 && offsetof(ProcessContext, frameRate) == 96 &&
              offsetof(ProcessContext, samplesToNextClock) == 104);
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, title) == 4 &&
              offsetof(ParameterInfo, shortTitle) == 260 && offsetof(ParameterInfo, units) == 516 &&
              offsetof(ParameterInfo, stepCount) == 772 && offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, name) == 8 && offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260);
static_assert(sizeof(ViewRect) == 16);
// An interface pointer is one pointer to its table of methods.
static_assert(sizeof(FUnknown) == sizeof(void*) && sizeof(IComponent) == sizeof(void*));

}  // namespace vst3
