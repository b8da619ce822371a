/*
 * Wraps one effect made by the plug-in factory and drives it only through its AEffect record: the
 * dispatcher, the parameter entries and processReplacing. `create` opens the effect and hands it
 * to an instance that stores itself in the record's user field, so the static `answerEffect` can
 * route the editor's host calls to the adapter's EditorEvents. Parameter and program calls check
 * indices against the record's counts before dispatching. Saving and restoring state also reach
 * the owning EffectBase for per-program values. `editorOpen` makes sure effEditClose is sent only
 * for an open editor, and the destructor closes the editor before effClose.
 */
#include "formats/effect_instance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "shell/plugin_factory.h"

namespace formats {
namespace {

constexpr vst2::IntPtr kHostVersion = 2400;

// The effect's entry counts samples in 32 bits.
constexpr auto kMaxEffectFrames = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());

}  // namespace

std::unique_ptr<EffectInstance> EffectInstance::create(EditorEvents* events) {
    AEffect* record = nullptr;
    try {
        // If createEffect throws, `record` stays null and nothing is closed; if the instance's
        // allocation throws after effOpen, the opened record gets effClose.
        record = shell::createEffect(&answerEffect)->getRecord();
        record->dispatcher(record, vst2::effOpen, 0, 0, nullptr, 0.0f);
        return std::unique_ptr<EffectInstance>(new EffectInstance(record, events));
    } catch (...) {
        // Out of memory: a half-made effect is already gone; a made one is closed.
        if (record != nullptr) record->dispatcher(record, vst2::effClose, 0, 0, nullptr, 0.0f);
        return nullptr;
    }
}

EffectInstance::EffectInstance(AEffect* record, EditorEvents* events) : effect(record), editorEvents(events) {
    // Lets the static answerEffect find this instance, and so its EditorEvents, from the record
    // alone.
    effect->user = this;
}

EffectInstance::~EffectInstance() {
    closeEditor();
    // Comes after closeEditor: the editor is closed while the effect still exists.
    dispatch(vst2::effClose);  // also frees the effect
}

vst2::IntPtr EffectInstance::dispatch(std::int32_t opcode, std::int32_t index, vst2::IntPtr value, void* ptr,
                                      float opt) const {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

// The effect's calls to its host: the interface version, and what its editor
// reports, handed to the adapter. Every other request answers 0.
vst2::IntPtr VST2_CALLBACK EffectInstance::answerEffect(AEffect* record, std::int32_t opcode, std::int32_t index,
                                                        vst2::IntPtr value, void*, float opt) {
    if (opcode == vst2::audioMasterVersion) return kHostVersion;
    // A call with no record, no instance or no events answers 0 and reaches no adapter.
    const auto* instance = record != nullptr ? static_cast<const EffectInstance*>(record->user) : nullptr;
    if (instance == nullptr || instance->editorEvents == nullptr) return 0;
    EditorEvents& events = *instance->editorEvents;
    switch (opcode) {
        case vst2::audioMasterBeginEdit: events.gestureBegan(index); break;
        case vst2::audioMasterAutomate: events.parameterEdited(index, opt); break;
        case vst2::audioMasterEndEdit: events.gestureEnded(index); break;
        case vst2::audioMasterIdle: events.idleRequested(); break;
        case vst2::audioMasterSizeWindow:
            // The width arrives in `index` and the height in the pointer-sized `value`. A height
            // outside the 32-bit range answers 0 without asking the adapter, so the narrowing cast
            // never truncates.
            return std::in_range<std::int32_t>(value) && events.editorResized(index, static_cast<std::int32_t>(value)) ? 1
                                                                                                                   : 0;
        default: break;
    }
    return 0;
}

float EffectInstance::parameter(std::int32_t index) const {
    // An out-of-range index never reaches the effect's getParameter entry.
    return index >= 0 && index < parameterCount() ? effect->getParameter(effect, index) : 0.0f;
}

void EffectInstance::setParameter(std::int32_t index, float value) {
    if (index >= 0 && index < parameterCount()) effect->setParameter(effect, index, value);
}

std::int32_t EffectInstance::program() const { return static_cast<std::int32_t>(dispatch(vst2::effGetProgram)); }

void EffectInstance::selectProgram(std::int32_t program) {
    if (program >= 0 && program < programCount()) dispatch(vst2::effSetProgram, 0, program);
}

std::string EffectInstance::programName(std::int32_t program) const {
    // Zeroed, so an out-of-range program or a record without an owner yields an empty string.
    std::array<char, vst2::kVstMaxProgNameLen> name{};
    if (const auto* owner = shell::EffectBase::fromRecord(effect)) owner->getProgramNameAt(program, name.data());
    return name.data();
}

std::string EffectInstance::parameterDisplay(std::int32_t index) const {
    // Zeroed and larger than the interface's 8 characters, as hosts pass it.
    std::array<char, 64> text{};
    if (index >= 0 && index < parameterCount()) dispatch(vst2::effGetParamDisplay, index, 0, text.data());
    // Terminates the text even if the effect filled all 64 bytes.
    text.back() = '\0';
    return text.data();
}

void EffectInstance::setSampleRate(double rate) {
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
}

void EffectInstance::setBlockSize(std::int32_t frames) { dispatch(vst2::effSetBlockSize, 0, frames); }

void EffectInstance::setActive(bool active) { dispatch(vst2::effMainsChanged, 0, active ? 1 : 0); }

bool EffectInstance::overlapsOutput(const float* input, const float* output, std::uint32_t frames) const {
    // Buffers of the host are unrelated arrays, so they are compared as addresses.
    const auto start = reinterpret_cast<std::uintptr_t>(input);
    const auto outputStart = reinterpret_cast<std::uintptr_t>(output);
    const std::uintptr_t bytes = std::uintptr_t{frames} * sizeof(float);
    // Half-open byte ranges overlap when each one starts before the other ends. For example, an
    // input at 1000 and an output at 1016 with 8 frames (32 bytes) give 1000 < 1048 and 1016 <
    // 1032, so they overlap.
    return start < outputStart + bytes && outputStart < start + bytes;
}

void EffectInstance::process(const float* input, float* left, float* right, std::uint32_t frames) {
    if (input == nullptr || left == nullptr || right == nullptr || frames == 0) return;
    // The effect reads its input while it writes its outputs, so an input
    // that is also an output is first copied aside, piece by piece.
    const bool inputIsOutput = overlapsOutput(input, left, frames) || overlapsOutput(input, right, frames);
    // Without overlap, pieces are capped at the int32 maximum so the cast at the call stays exact:
    // 3,000,000,000 frames run as 2,147,483,647 and then 852,516,353. With overlap, each piece
    // fits the 1024-frame scratch buffer.
    const std::uint32_t maxPiece = inputIsOutput ? kScratchFrames : kMaxEffectFrames;
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t piece = std::min(frames - done, maxPiece);
        float* source = const_cast<float*>(input + done);  // the record's entry takes non-const buffers
        if (inputIsOutput) {
            // The piece's input is copied before processReplacing writes over the same memory as
            // output.
            std::copy_n(source, piece, scratch.data());
            source = scratch.data();
        }
        float* inputs[1] = {source};
        float* outputs[2] = {left + done, right + done};
        effect->processReplacing(effect, inputs, outputs, static_cast<std::int32_t>(piece));
        done += piece;
    }
}

PluginState EffectInstance::saveState(bool bypass) const {
    const shell::EffectBase& owner = *shell::EffectBase::fromRecord(effect);
    PluginState state;
    state.uniqueId = uniqueId();
    state.program = program();
    state.bypass = bypass;
    // The current values come first. Each program's stored values are then read through the owner,
    // without selecting that program.
    for (std::int32_t i = 0; i < parameterCount(); ++i) state.values.push_back(parameter(i));
    for (std::int32_t p = 0; p < programCount(); ++p) {
        ProgramState saved{programName(p), {}};
        for (std::int32_t i = 0; i < parameterCount(); ++i) saved.values.push_back(owner.getProgramValue(p, i));
        state.programs.push_back(std::move(saved));
    }
    return state;
}

void EffectInstance::restoreState(const PluginState& state) {
    shell::EffectBase& owner = *shell::EffectBase::fromRecord(effect);
    // Selecting the program and setting the current values also writes them
    // into that program, so the programs are put back last, as saved.
    selectProgram(state.program);
    // Values beyond the effect's parameter count are dropped by setParameter's index check.
    for (std::size_t i = 0; i < state.values.size(); ++i) setParameter(static_cast<std::int32_t>(i), state.values[i]);
    for (std::size_t p = 0; p < state.programs.size(); ++p) {
        const auto program = static_cast<std::int32_t>(p);
        const ProgramState& saved = state.programs[p];
        owner.setProgramNameAt(program, saved.name.c_str());
        for (std::size_t i = 0; i < saved.values.size(); ++i) {
            owner.setProgramValue(program, static_cast<std::int32_t>(i), saved.values[i]);
        }
    }
}

bool EffectInstance::editorSize(std::int32_t& width, std::int32_t& height) {
    ERect* rect = nullptr;
    // effEditGetRect answers through a pointer to the editor's rectangle. A zero answer or a null
    // rectangle means there is no size to report.
    if (dispatch(vst2::effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr) return false;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    // The size is written even when it is not positive, but the result is then false.
    return width > 0 && height > 0;
}

void EffectInstance::setEditorScale(double factor) {
    // Through the record, as the VST 2 hosts that send it do; a factor no
    // float holds arrives as one the editor refuses (it then draws at 100 %).
    constexpr double kFarBeyondAnyScale = 1e6;
    // Finite factors are clamped so the float conversion cannot overflow: 1e300 is sent as 1e6.
    // Infinities and NaN are sent as NaN.
    const float sent = std::isfinite(factor)
                           ? static_cast<float>(std::clamp(factor, -kFarBeyondAnyScale, kFarBeyondAnyScale))
                           : std::numeric_limits<float>::quiet_NaN();
    dispatch(vst2::effVendorSpecific, vst2::kScaleVendorIndex, vst2::kSetContentScaleFactor, nullptr, sent);
}

bool EffectInstance::openEditor(void* parentWindow) {
    if (parentWindow == nullptr || !hasEditor()) return false;
    // Closes any editor already open, so a second open never leaves the first one unclosed.
    closeEditor();
    // Counts as open only if the effect accepts and its editor has a native window. Otherwise
    // effEditClose undoes a partial open.
    editorOpen = dispatch(vst2::effEditOpen, 0, 0, parentWindow) != 0 && editorWindow() != nullptr;
    if (!editorOpen) dispatch(vst2::effEditClose);
    return editorOpen;
}

void EffectInstance::idleEditor() {
    // Idle requests go to the effect only while its editor is open.
    if (editorOpen) dispatch(vst2::effEditIdle);
}

void EffectInstance::closeEditor() {
    if (!editorOpen) return;
    dispatch(vst2::effEditClose);
    editorOpen = false;
}

const shell::EffectEditor* EffectInstance::editor() const {
    const shell::EffectBase* owner = shell::EffectBase::fromRecord(effect);
    return owner != nullptr ? owner->getEditor() : nullptr;
}

// Null when the record has no owning effect or the effect has no editor.
void* EffectInstance::editorWindow() const { return editor() != nullptr ? editor()->nativeWindow() : nullptr; }

int EffectInstance::editorEventDescriptor() const {
    // Answers -1 while closed, even if an editor object exists.
    return editorOpen && editor() != nullptr ? editor()->eventDescriptor() : -1;
}

}  // namespace formats
