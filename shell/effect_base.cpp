/*
 * The host sees only the AEffect record, whose function pointers are the plain entry functions
 * here; each finds the EffectBase through record.object and forwards to a virtual member.
 * dispatcher turns opcodes into those virtual calls and hands editor opcodes to the bound editor
 * when one exists. Calls back to the host go through hostCallback with the record as first
 * argument. Sample rate, block size and current program are atomics used with relaxed order. On
 * effClose the entry function runs dispatcher, which closes the editor and calls close(), and then
 * deletes the effect.
 */
#include "shell/effect_base.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/value_text.h"

namespace shell {
namespace {

using namespace vst2;

// Record entry functions: plain functions that find the effect through the
// record's object field.
IntPtr VST2_CALLBACK dispatcherEntry(AEffect* record, std::int32_t opcode, std::int32_t index,
                                     IntPtr value, void* ptr, float opt) {
    // A null record, or a record whose object is null, answers 0 without dispatching.
    EffectBase* effect = EffectBase::fromRecord(record);
    if (effect == nullptr) return 0;
    // Deletion must come after dispatcher returns, because dispatcher still uses the effect;
    // nothing touches it afterwards, and the call answers 1.
    if (opcode == effClose) {
        effect->dispatcher(opcode, index, value, ptr, opt);
        delete effect;
        return 1;
    }
    return effect->dispatcher(opcode, index, value, ptr, opt);
}

// With no effect behind the record, nothing is processed and the output buffers are left as the
// host gave them.
void VST2_CALLBACK processEntry(AEffect* record, float** inputs, float** outputs,
                                std::int32_t sampleFrames) {
    if (EffectBase* effect = EffectBase::fromRecord(record)) effect->process(inputs, outputs, sampleFrames);
}

void VST2_CALLBACK processReplacingEntry(AEffect* record, float** inputs, float** outputs,
                                         std::int32_t sampleFrames) {
    if (EffectBase* effect = EffectBase::fromRecord(record)) {
        effect->processReplacing(inputs, outputs, sampleFrames);
    }
}

void VST2_CALLBACK setParameterEntry(AEffect* record, std::int32_t index, float value) {
    if (EffectBase* effect = EffectBase::fromRecord(record)) effect->setParameter(index, value);
}

float VST2_CALLBACK getParameterEntry(AEffect* record, std::int32_t index) {
    EffectBase* effect = EffectBase::fromRecord(record);
    return effect != nullptr ? effect->getParameter(index) : 0.0f;
}

// Parameter names and labels are the same texts in every plug-in.
constexpr std::int32_t kHighestTextIndex = 10;

// Indices outside 0 to 10 leave the buffer as it was. The longest text, "  label=10  ", is 12
// characters, so the 13-byte limit with its 0 byte never shortens any of them.
void writeIndexedText(const char* prefix, std::int32_t index, char* text) {
    if (index < 0 || index > kHighestTextIndex) return;
    std::snprintf(text, 13, "  %s=%d  ", prefix, static_cast<int>(index));
}

// These opcodes are the ones whose handlers read or write through ptr, so they are the ones
// refused when ptr is null.
bool writesThroughPointer(std::int32_t opcode) {
    return opcode == effSetProgramName || opcode == effGetProgramName ||
           opcode == effGetParamLabel || opcode == effGetParamDisplay ||
           opcode == effGetParamName || opcode == effEditGetRect;
}

}  // namespace

EffectBase::EffectBase(audioMasterCallback callback, std::int32_t programs, std::int32_t params)
    : hostCallback(callback), numPrograms(programs), numParams(params) {
    // Zeroing first means every record field not set below, such as flags, starts at 0.
    std::memset(&record, 0, sizeof record);
    record.magic = kEffectMagic;
    record.dispatcher = dispatcherEntry;
    record.process = processEntry;
    record.setParameter = setParameterEntry;
    record.getParameter = getParameterEntry;
    record.processReplacing = processReplacingEntry;
    record.numPrograms = programs;
    record.numParams = params;
    record.numInputs = 1;
    record.numOutputs = 2;
    record.ioRatio = 1.0f;
    // This is the link fromRecord follows; the effect cannot be copied, so the pointer stays valid
    // for the effect's life.
    record.object = this;
    record.uniqueID = kDefaultUniqueId;
    record.version = 1;
}

// Only the editor bound last is deleted with the effect.
EffectBase::~EffectBase() { delete editor; }

EffectBase* EffectBase::fromRecord(AEffect* record) {
    return record != nullptr ? static_cast<EffectBase*>(record->object) : nullptr;
}

IntPtr EffectBase::dispatcher(std::int32_t opcode, std::int32_t index, IntPtr value, void* ptr,
                              float opt) {
    // Hosts always pass a buffer for texts and rectangles; a null one is
    // answered 0 and nothing is written.
    if (writesThroughPointer(opcode) && ptr == nullptr) return 0;
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
        case effOpen: open(); return 0;
        case effClose:
            // The host should have closed the editor; if not, its window goes first.
            if (editor != nullptr) editor->close();
            close();
            return 0;
        case effSetProgram:
            // Out-of-range program numbers are ignored: with 3 programs, value 3 or −1 leaves the
            // current program unchanged.
            if (value >= 0 && value < numPrograms) setProgram(static_cast<std::int32_t>(value));
            return 0;
        case effGetProgram: return getProgram();
        case effSetProgramName: setProgramName(text); return 0;
        case effGetProgramName: getProgramName(text); return 0;
        case effGetParamLabel: getParameterLabel(index, text); return 0;
        case effGetParamDisplay: getParameterDisplay(index, text); return 0;
        case effGetParamName: getParameterName(index, text); return 0;
        // The VU level is scaled to 0–32767 and truncated, so 0.5 gives 16383.
        case effGetVu: return static_cast<IntPtr>(std::trunc(static_cast<double>(takeVu()) * 32767.0));
        case effSetSampleRate: setSampleRate(opt); return 0;
        case effSetBlockSize: setBlockSize(static_cast<std::int32_t>(value)); return 0;
        case effMainsChanged:
            // Mains value 0 means the effect is switched off; any other value means it is switched
            // on.
            if (value == 0) {
                suspend();
            } else {
                resume();
            }
            return 0;
        // Without an editor, these opcodes answer 0 and the host's rectangle pointer is left
        // unset.
        case effEditGetRect: return editor != nullptr ? editor->getRect(static_cast<ERect**>(ptr)) : 0;
        case effEditOpen: return editor != nullptr ? editor->open(ptr) : 0;
        case effEditClose:
            if (editor != nullptr) editor->close();
            return 0;
        case effEditIdle:
            if (editor != nullptr) editor->idle();
            return 0;
        case effIdentify: return kIdentifyAnswer;
        default: return 0;  // chunks and every unhandled opcode
    }
}

void EffectBase::setParameter(std::int32_t, float) {}

float EffectBase::getParameter(std::int32_t) { return 0.0f; }

// No range check is made here; a host-sent program number is checked in dispatcher before this
// call.
void EffectBase::setProgram(std::int32_t program) {
    currentProgram.store(program, std::memory_order_relaxed);
}

void EffectBase::setProgramName(const char*) {}

// The default name is the empty string.
void EffectBase::getProgramName(char* name) { name[0] = '\0'; }

float EffectBase::getProgramValue(std::int32_t, std::int32_t) const { return 0.0f; }

void EffectBase::setProgramValue(std::int32_t, std::int32_t, float) {}

void EffectBase::getProgramNameAt(std::int32_t, char* name) const { name[0] = '\0'; }

void EffectBase::setProgramNameAt(std::int32_t, const char*) {}

void EffectBase::getParameterLabel(std::int32_t index, char* label) {
    writeIndexedText("label", index, label);
}

void EffectBase::getParameterDisplay(std::int32_t, char*) {}

void EffectBase::getParameterName(std::int32_t index, char* name) {
    writeIndexedText("name", index, name);
}

void EffectBase::formatDecibels(float gain, char* text) { shell::formatDecibels(gain, text); }

// The sample rate is read at each call, so the same period in samples reads differently after a
// rate change.
void EffectBase::formatHertz(float periodSamples, char* text) {
    shell::formatHertz(periodSamples, getSampleRate(), text);
}

void EffectBase::formatMilliseconds(float samples, char* text) {
    shell::formatMilliseconds(samples, getSampleRate(), text);
}

void EffectBase::formatFloat(float value, char* text) { shell::formatFloat(value, text); }

void EffectBase::formatInteger(std::int32_t value, char* text) { shell::formatInteger(value, text); }

// The flag tells the host whether to send editor opcodes at all, so it must follow every change of
// editor, including to none.
void EffectBase::setEditor(EffectEditor* newEditor) {
    editor = newEditor;
    if (editor != nullptr) {
        record.flags |= effFlagsHasEditor;
    } else {
        record.flags &= ~effFlagsHasEditor;
    }
}

// The effect's own setParameter runs before the host is told, and without a callback only that
// first step happens.
void EffectBase::automateParameter(std::int32_t index, float value) {
    setParameter(index, value);
    if (hostCallback != nullptr) hostCallback(&record, audioMasterAutomate, index, 0, nullptr, value);
}

void EffectBase::beginEdit(std::int32_t index) {
    if (hostCallback != nullptr) hostCallback(&record, audioMasterBeginEdit, index, 0, nullptr, 0.0f);
}

void EffectBase::endEdit(std::int32_t index) {
    if (hostCallback != nullptr) hostCallback(&record, audioMasterEndEdit, index, 0, nullptr, 0.0f);
}

// The answer is false both when there is no callback and when the host answers 0.
bool EffectBase::sizeWindow(std::int32_t width, std::int32_t height) {
    if (hostCallback == nullptr) return false;
    return hostCallback(&record, audioMasterSizeWindow, width, height, nullptr, 0.0f) != 0;
}

void EffectBase::hostIdle() {
    if (hostCallback != nullptr) hostCallback(&record, audioMasterIdle, 0, 0, nullptr, 0.0f);
}

IntPtr EffectBase::openHostWindow(void* windowDescription) {
    if (hostCallback == nullptr) return 0;
    return hostCallback(&record, audioMasterOpenWindow, 0, 0, windowDescription, 0.0f);
}

bool EffectBase::closeHostWindow(void* windowDescription) {
    if (hostCallback == nullptr) return false;
    return hostCallback(&record, audioMasterCloseWindow, 0, 0, windowDescription, 0.0f) != 0;
}

}  // namespace shell
