// A plug-in that leans on its host the way many third-party plug-ins do, built
// as a Windows DLL and as a Linux library from this one source, so vsthost's
// answers can be compared through the Wine bridge and in process. Every
// answer shows in what vsthost prints or renders:
// - parameter 0's display: the host's vendor, product and vendor version,
//   parameter 1's: its answers to canDo texts;
// - the editor is 100 × 60 and becomes 200 × 120 when the host idles and
//   resizes it while it opens;
// - the render: left is the input plus a saw per beat of the host's
//   transport, right a saw per bar, heard only when the host says the call
//   runs at real-time level;
// - a program chunk (the output gain) it hands out and takes back.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vst2/aeffect.h"

#if defined(_WIN32)
// Exported as `main` by the module definition file.
extern "C" AEffect* VST2_CALLBACK pluginEntry(audioMasterCallback host);
#else
extern "C" __attribute__((visibility("default"))) AEffect* pluginEntry(audioMasterCallback host) __asm__("main");
#endif

namespace {

using namespace vst2;

audioMasterCallback host = nullptr;
AEffect record{};
ERect editorSize{0, 0, 60, 100};  // top, left, bottom, right
char hostNames[96] = "not asked";
char canDoAnswers[32] = "not asked";

struct Chunk {
    char tag[4];
    float gain;
};
Chunk chunk{{'T', 'P', 'S', 'C'}, 1.0f};

IntPtr ask(std::int32_t opcode, std::int32_t index = 0, IntPtr value = 0, void* ptr = nullptr) {
    return host(&record, opcode, index, value, ptr, 0.0f);
}

void askNamesAndCapabilities() {
    char vendor[64] = "", product[64] = "";
    ask(audioMasterGetVendorString, 0, 0, vendor);
    ask(audioMasterGetProductString, 0, 0, product);
    std::snprintf(hostNames, sizeof hostNames, "%s/%s/%ld", vendor, product,
                  static_cast<long>(ask(audioMasterGetVendorVersion)));
    const char* capabilities[] = {"sendVstTimeInfo", "sizeWindow", "supplyIdle", "receiveVstMidiEvent"};
    std::size_t length = 0;
    for (const char* capability : capabilities) {
        const IntPtr answer = ask(audioMasterCanDo, 0, 0, const_cast<char*>(capability));
        canDoAnswers[length++] = answer == 1 ? '1' : answer == 0 ? '0' : '?';
    }
    canDoAnswers[length] = '\0';
}

void openEditor() {
    const IntPtr idled = ask(audioMasterIdle);
    // The wanted size is 200 × 120; one that idle failed on asks for 20 rows less.
    const IntPtr resized = ask(audioMasterSizeWindow, 200, idled == 1 ? 120 : 100);
    if (resized == 1) editorSize = ERect{0, 0, static_cast<std::int16_t>(idled == 1 ? 120 : 100), 200};
}

IntPtr writeText(void* ptr, const char* text) {
    if (ptr == nullptr) return 0;
    std::snprintf(static_cast<char*>(ptr), 64, "%s", text);
    return 1;
}

IntPtr VST2_CALLBACK dispatch(AEffect*, std::int32_t opcode, std::int32_t index, IntPtr value, void* ptr,
                              float) {
    static const char* const names[] = {"host", "canDo"};
    const char* const displays[] = {hostNames, canDoAnswers};
    switch (opcode) {
        case effOpen: askNamesAndCapabilities(); return 0;
        case effGetParamName: return index >= 0 && index < 2 ? writeText(ptr, names[index]) : 0;
        case effGetParamDisplay: return index >= 0 && index < 2 ? writeText(ptr, displays[index]) : 0;
        case effGetEffectName: return writeText(ptr, "Third-party style");
        case effEditGetRect:
            if (ptr != nullptr) *static_cast<ERect**>(ptr) = &editorSize;
            return 1;
        case effEditOpen: openEditor(); return 1;
        case effEditClose: return 1;
        case effGetChunk:
            if (ptr == nullptr) return 0;
            *static_cast<void**>(ptr) = &chunk;
            return sizeof chunk;
        case effSetChunk: {
            Chunk given{};
            if (ptr == nullptr || value != static_cast<IntPtr>(sizeof given)) return 0;
            std::memcpy(&given, ptr, sizeof given);
            if (std::memcmp(given.tag, chunk.tag, sizeof given.tag) != 0 || !std::isfinite(given.gain)) return 0;
            chunk.gain = given.gain;
            return 1;
        }
        case effGetVstVersion: return 2400;
        default: return 0;
    }
}

void VST2_CALLBACK processReplacing(AEffect*, float** inputs, float** outputs, std::int32_t frames) {
    const auto* time = reinterpret_cast<const VstTimeInfo*>(ask(audioMasterGetTime, 0, kVstTempoValid | kVstPpqPosValid));
    const bool realtime = ask(audioMasterGetCurrentProcessLevel) == kVstProcessLevelRealtime;
    constexpr std::int32_t kNeeded = kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid;
    const bool timed = time != nullptr && (time->flags & kNeeded) == kNeeded && time->sampleRate > 0.0 &&
                       time->timeSigNumerator > 0;
    for (std::int32_t i = 0; i < frames; ++i) {
        double beat = 0.0, bar = 0.0;
        if (timed) {
            const double ppq = time->ppqPos + i * time->tempo / 60.0 / time->sampleRate;
            beat = ppq - std::floor(ppq);
            bar = (ppq - time->barStartPos) / time->timeSigNumerator;
        }
        outputs[0][i] = chunk.gain * (0.5f * inputs[0][i] + static_cast<float>(0.25 * beat));
        outputs[1][i] = realtime ? chunk.gain * static_cast<float>(0.25 * bar) : 0.0f;
    }
}

void VST2_CALLBACK setParameter(AEffect*, std::int32_t, float) {}
float VST2_CALLBACK getParameter(AEffect*, std::int32_t) { return 0.0f; }

}  // namespace

extern "C" AEffect* VST2_CALLBACK pluginEntry(audioMasterCallback callback) {
    host = callback;
    if (ask(audioMasterVersion) == 0) return nullptr;
    record.magic = kEffectMagic;
    record.dispatcher = dispatch;
    record.processReplacing = processReplacing;
    record.setParameter = setParameter;
    record.getParameter = getParameter;
    record.numParams = 2;
    record.numInputs = 1;
    record.numOutputs = 2;
    record.flags = effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks;
    record.uniqueID = 0x54505343;  // 'TPSC'
    record.version = 1;
    return &record;
}
