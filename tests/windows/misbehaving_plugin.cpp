// Windows plug-in libraries that each misbehave in one way, for the Wine
// tests of vsthost's bridge. The build picks the way with MISBEHAVIOUR (a
// value of `Misbehaviour`); the module definition file exports `main`.
#include <windows.h>

#include "vst2/aeffect.h"

namespace {

enum class Misbehaviour { answersNull = 1, crashesInMain, hangsInMain, crashesInProcess, claimsHugeChunk };
constexpr auto kMisbehaviour = static_cast<Misbehaviour>(MISBEHAVIOUR);

vst2::IntPtr VST2_CALLBACK answerNothing(AEffect*, std::int32_t, std::int32_t, vst2::IntPtr, void*, float) {
    return 0;
}

// Offers a chunk far larger than the little it has.
char smallChunk[16] = "chunk";
vst2::IntPtr VST2_CALLBACK answerHugeChunk(AEffect*, std::int32_t opcode, std::int32_t, vst2::IntPtr, void* ptr,
                                           float) {
    if (opcode == vst2::effGetChunk) {
        *static_cast<void**>(ptr) = smallChunk;
        return 0x7FFFFFF0;
    }
    return 0;
}

void VST2_CALLBACK crash(AEffect*, float**, float**, std::int32_t) {
    *static_cast<volatile int*>(nullptr) = 1;
}

AEffect record{};

}  // namespace

extern "C" AEffect* VST2_CALLBACK pluginEntry(audioMasterCallback) {
    switch (kMisbehaviour) {
        case Misbehaviour::answersNull: return nullptr;
        case Misbehaviour::crashesInMain: *static_cast<volatile int*>(nullptr) = 1; return nullptr;
        case Misbehaviour::hangsInMain: Sleep(INFINITE); return nullptr;
        case Misbehaviour::crashesInProcess:
            record.magic = vst2::kEffectMagic;
            record.dispatcher = answerNothing;
            record.process = crash;
            record.processReplacing = crash;
            record.numPrograms = 1;
            record.numInputs = 1;
            record.numOutputs = 2;
            record.flags = vst2::effFlagsCanReplacing;
            return &record;
        case Misbehaviour::claimsHugeChunk:
            record.magic = vst2::kEffectMagic;
            record.dispatcher = answerHugeChunk;
            record.numInputs = 1;
            record.numOutputs = 2;
            record.flags = vst2::effFlagsProgramChunks;
            return &record;
    }
    return nullptr;
}
