/*
 * Answers the VST 2 dispatcher opcodes that the plain effect base leaves aside: fixed capability
 * answers, the host's block size and sample rate stored for other threads to read, and the content
 * scale handed to the editor when there is one. Unhandled opcodes from effProcessEvents through
 * effGetVstVersion answer 0, and every other opcode goes on to EffectBase::dispatcher.
 */
#include "shell/extended_effect_base.h"

#include <cstring>
#include <string_view>

namespace shell {

using namespace vst2;

namespace {

// The capability a host asks about, read no further than any name goes.
std::string_view capability(const void* ptr) {
    if (ptr == nullptr) return {};
    const auto* text = static_cast<const char*>(ptr);
    // strnlen stops at kMaxCanDoLength, so a host string with no terminator within that length is
    // never read past it; a null pointer gives an empty view.
    return {text, strnlen(text, kMaxCanDoLength)};
}

}  // namespace

IntPtr ExtendedEffectBase::dispatcher(std::int32_t opcode, std::int32_t index, IntPtr value,
                                      void* ptr, float opt) {
    switch (opcode) {
        case effCanBeAutomated: return 1;
        case effGetNumProgramCategories: return 1;
        case effConnectInput:
        case effConnectOutput: return 1;  // connection changes are noted and ignored
        case effGetPlugCategory:
            return (record.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
        case effSetBlockSizeAndSampleRate:
            blockSize.store(static_cast<std::int32_t>(value), std::memory_order_relaxed);
            sampleRate.store(opt, std::memory_order_relaxed);
            return 1;
        case effKeysRequired: return 1;  // inverted sense: no keyboard input needed
        case effVendorSpecific:
            if (index == kScaleVendorIndex && value == kSetContentScaleFactor && editor != nullptr)
                return editor->setScaleFactor(opt);
            return 0;
        case effCanDo: return editor != nullptr && capability(ptr) == kCanDoViewDpiScaling ? 1 : 0;
        case effGetVstVersion: return kVstVersionAnswer;
        default:
            if (opcode >= effProcessEvents && opcode <= effGetVstVersion) return 0;
            return EffectBase::dispatcher(opcode, index, value, ptr, opt);
    }
}

}  // namespace shell
